// Fills the character-narrowing cache of the global locale's ctype facet.
//
// Why: libstdc++ fills that cache lazily, one character at a time, the first
// time each character is narrowed; text formatting (Boost.Format in display
// texts) narrows. Two threads formatting for the first time at once (a
// camera's status monitor and the host's main thread) then both write the
// same cache entry: a data race. Filling the whole cache once, while the
// process is still single-threaded (module load, a program's main), leaves
// later narrowing read-only.
#pragma once

#include <locale>

namespace qv {

inline void FillCtypeNarrowCache() {
  for (const std::locale& locale : {std::locale(), std::locale::classic()}) {
    const auto& facet = std::use_facet<std::ctype<char>>(locale);
    char all[256];
    for (int c = 0; c < 256; ++c) all[c] = static_cast<char>(c);
    char narrowed[256];
    facet.narrow(all, all + 256, '\0', narrowed);  // fills the table in one go
    for (char c : all) facet.narrow(c, '\0');
  }
}

}  // namespace qv
