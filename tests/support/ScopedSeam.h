#pragma once

#include <utility>

// One of the product's process-wide seams (ErrorBox::SetPresenter, Attention::SetHandler,
// SystemLog::SetSink, SettingsFile::SetSyncHook, SerialPortList::SetSystemLister) set for one
// scope: set when made, and given back to the product ({}) when the scope ends, also when a
// failed check leaves it early, so that the next test starts from the product's own.
//
//     const ScopedSeam<ErrorBox::SetPresenter> boxes([&](const QString&, const QString& text) {
//         shown << text;
//     });
template <auto Set> class ScopedSeam {
public:
    template <typename Value> explicit ScopedSeam(Value&& value) {
        Set(std::forward<Value>(value));
    }
    ~ScopedSeam() { Set({}); }
    ScopedSeam(const ScopedSeam&) = delete;
    ScopedSeam& operator=(const ScopedSeam&) = delete;
};
