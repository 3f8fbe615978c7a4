#pragma once

#include <QString>

#include <functional>

// Runs a piece of a test in a forked child, for what the test process itself must not do: give
// up root, or lower its own resource limits. The child reports back one text.
namespace ChildProcess {

// Uid and gid that the child drops to; files it must reach are chown-ed to them.
constexpr unsigned kNobody = 65534;

// Runs prepare and then body in the child, and returns the text that body returned. Returns
// "child failed: ..." when prepare returned false or the child did not exit normally. With a
// deadline (ms), a child that has not finished by then is killed: "child failed: hung".
QString run(const std::function<bool()>& prepare, const std::function<QString()>& body,
            int deadlineMs = -1);

// For prepare: drops to kNobody (group first, while still allowed).
bool dropToNobody();

// chown to kNobody; true on success.
bool giveToNobody(const QString& path);

} // namespace ChildProcess
