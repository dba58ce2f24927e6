// The OME-XML document (schema 2016-06) of one OME-TIFF image series: the
// text that goes into the first page's ImageDescription.
//
// Contract: OmeXml() describes one Image whose T planes (one per TIFF page,
// from IFD 0) all have the same size and type; grey images have one channel,
// colour images one channel of three interleaved samples (SizeC 3). Every
// text is escaped for XML; bytes that are not UTF-8 or not allowed in XML
// become '?'. Times: DeltaT in seconds, ExposureTime in milliseconds,
// physical sizes in micrometres; NaN or 0 leaves an attribute out.
// Thread-safety: a pure function.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qv::host {

struct OmePlane {
  double deltaTSeconds;  // NaN: unknown
  double exposureMs;     // NaN: unknown
};

struct OmeImage {
  std::string name;      // Image Name, e.g. the camera
  std::string creator;   // OME Creator, e.g. "mmgr-host 1.0.0"
  std::string acquired;  // ISO 8601 date and time of the start; "" = unknown
  unsigned sizeX = 0;
  unsigned sizeY = 0;
  unsigned samples = 1;                   // 1 grey, 3 RGB
  unsigned sampleBits = 8;                // 8 or 16
  unsigned significantBits = 0;           // 0: sampleBits
  double physicalSizeUm = 0.0;            // pixel size, 0 = unknown
  std::vector<std::string> channelNames;  // one per channel; missing names are left out
  std::vector<std::pair<std::string, std::string>> properties;  // one MapAnnotation
  std::vector<OmePlane> planes;                                 // SizeT = planes.size()
};

std::string OmeXml(const OmeImage& image);

// Text made safe for XML character data and attribute values.
std::string XmlEscape(const std::string& text);

}  // namespace qv::host
