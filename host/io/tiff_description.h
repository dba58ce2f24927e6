// The first page's ImageDescription of a finished TIFF or BigTIFF file
// replaced in place: the new text is written over the old one's bytes
// (padded with spaces), so nothing is appended and no directory moves. An
// OME-TIFF recording reserves room in its first description for the pages
// it plans, and finishes its OME-XML this way even on a full disk.
//
// Thread-safety: a function over one closed file.
#pragma once

#include <string>

namespace qv::host {

enum class InPlace { Done, NoRoom, Failed };

// NoRoom when the file's description is shorter than `text`; Failed with
// the system's cause when the file cannot be read or written or is no
// little-endian TIFF.
InPlace ReplaceFirstDescription(const std::string& path, const std::string& text,
                                std::string* cause);

}  // namespace qv::host
