#pragma once

#include <QString>

// How a character that outside text must not carry as it is (a line break, a terminal control, a
// direction override) is written instead, wherever such text is shown or logged.
namespace Escapes {

// "\n", "\r" or "\t"; else "\xNN", "\uNNNN" or "\UNNNNNNNN" by the code point's size.
QString Sequence(char32_t c);

} // namespace Escapes
