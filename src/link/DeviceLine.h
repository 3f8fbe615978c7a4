#pragma once

#include <QString>

// What the device link needs of the serial line: write a frame, take what has arrived. Opening,
// closing and setting up the port belong to its owner, not to the link.
class DeviceLine {
public:
    virtual ~DeviceLine() = default;
    // Writes the whole text and waits until it has gone out; raises EComPort when it cannot.
    virtual void WriteStr(const QString& text) = 0;
    // Takes at most count characters of those waiting, without waiting for more; raises EComPort
    // when the line cannot be read.
    virtual QString ReadStr(int count) = 0;
    // Characters waiting to be taken.
    virtual int InputCount() const = 0;
    // Whether the line is open, so that there is anything to read.
    virtual bool Connected() const = 0;
};
