/*
 * Builds the OME-XML text of one image series as a single string with no whitespace between
 * elements. OmeXml writes the OME root and the Image; AppendPixels adds Pixels with its one
 * Channel, one TiffData and one Plane per frame; AppendAnnotations adds the camera properties
 * after the Image. The AnnotationRef inside the Image and the MapAnnotation share the ID
 * "Annotation:0", so both are written under the same non-empty-properties condition. Every free
 * text passes through XmlEscape, which relies on Utf8Length to keep well-formed UTF-8 and replace
 * the rest.
 */
#include "host/io/ome_xml.h"

#include <boost/format.hpp>
#include <cmath>

namespace qv::host {
namespace {

constexpr const char* kSchema = "http://www.openmicroscopy.org/Schemas/OME/2016-06";
// The namespace marking the MapAnnotation with the camera's properties.
constexpr const char* kPropertiesNamespace = "quorvex.mmgr-host/camera-properties";

// The length of the UTF-8 sequence starting at text[i], or 0 when it is not
// a well-formed one.
size_t Utf8Length(const std::string& text, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  // The lead byte's top bits give the length: 0xxxxxxx one byte, 110xxxxx two, 1110xxxx three,
  // 11110xxx four; a continuation byte or anything else as lead gives 0.
  size_t length = lead < 0x80           ? 1
                  : (lead >> 5) == 0x6  ? 2
                  : (lead >> 4) == 0xE  ? 3
                  : (lead >> 3) == 0x1E ? 4
                                        : 0;
  // A sequence cut off by the end of the text counts as malformed.
  if (length == 0 || i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    // Each following byte must have the form 10xxxxxx.
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
  }
  return length;
}

// Ten significant digits without trailing zeros: 0.1 stays "0.1", 1e-12 stays "1e-12".
std::string Number(double value) { return (boost::format("%.10g") % value).str(); }

// Any sampleBits other than 16 is written as uint8.
std::string PixelType(const OmeImage& image) { return image.sampleBits == 16 ? "uint16" : "uint8"; }

void AppendPlanes(const OmeImage& image, std::string* xml) {
  for (size_t t = 0; t < image.planes.size(); ++t) {
    const OmePlane& plane = image.planes[t];
    *xml += (boost::format("<Plane TheZ=\"0\" TheC=\"0\" TheT=\"%u\"") % t).str();
    // A NaN leaves out both the value and its unit attribute.
    if (!std::isnan(plane.deltaTSeconds)) {
      *xml += " DeltaT=\"" + Number(plane.deltaTSeconds) + "\" DeltaTUnit=\"s\"";
    }
    if (!std::isnan(plane.exposureMs)) {
      *xml += " ExposureTime=\"" + Number(plane.exposureMs) + "\" ExposureTimeUnit=\"ms\"";
    }
    *xml += "/>";
  }
}

void AppendChannels(const OmeImage& image, std::string* xml) {
  // Only the first name is used, as a single Channel element is written; an empty name leaves the
  // Name attribute out.
  const std::string name = image.channelNames.empty() ? "" : image.channelNames.front();
  *xml +=
      (boost::format("<Channel ID=\"Channel:0:0\" SamplesPerPixel=\"%u\"") % image.samples).str();
  if (!name.empty()) *xml += " Name=\"" + XmlEscape(name) + "\"";
  *xml += "/>";
}

void AppendPixels(const OmeImage& image, std::string* xml) {
  const unsigned significant =
      image.significantBits != 0 ? image.significantBits : image.sampleBits;
  *xml += (boost::format("<Pixels ID=\"Pixels:0\" DimensionOrder=\"XYCZT\" Type=\"%s\" "
                         "SignificantBits=\"%u\" Interleaved=\"%s\" BigEndian=\"false\" "
                         "SizeX=\"%u\" SizeY=\"%u\" SizeC=\"%u\" SizeZ=\"1\" SizeT=\"%u\"") %
           PixelType(image) % significant % (image.samples > 1 ? "true" : "false") % image.sizeX %
           image.sizeY % image.samples % image.planes.size())
              .str();
  // Zero, a negative value or NaN (which fails the comparison) leaves the physical sizes out; the
  // unit written is micrometres.
  if (image.physicalSizeUm > 0) {
    const std::string size = Number(image.physicalSizeUm);
    *xml += " PhysicalSizeX=\"" + size + "\" PhysicalSizeXUnit=\"\xC2\xB5m\" PhysicalSizeY=\"" +
            size + "\" PhysicalSizeYUnit=\"\xC2\xB5m\"";
  }
  *xml += ">";
  AppendChannels(image, xml);
  *xml += (boost::format("<TiffData IFD=\"0\" PlaneCount=\"%u\"/>") % image.planes.size()).str();
  AppendPlanes(image, xml);
  *xml += "</Pixels>";
}

void AppendAnnotations(const OmeImage& image, std::string* xml) {
  if (image.properties.empty()) return;
  *xml += "<StructuredAnnotations><MapAnnotation ID=\"Annotation:0\" Namespace=\"";
  *xml += kPropertiesNamespace;
  *xml += "\"><Value>";
  for (const auto& [key, value] : image.properties) {
    *xml += "<M K=\"" + XmlEscape(key) + "\">" + XmlEscape(value) + "</M>";
  }
  *xml += "</Value></MapAnnotation></StructuredAnnotations>";
}

}  // namespace

std::string XmlEscape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const size_t length = Utf8Length(text, i);
    const char c = text[i];
    // A malformed byte becomes '?' and scanning resumes at the very next byte, so only that byte
    // is lost.
    if (length == 0) {
      out += '?';
      ++i;
      continue;
    }
    if (length == 1) {
      switch (c) {
        case '&':
          out += "&amp;";
          break;
        case '<':
          out += "&lt;";
          break;
        case '>':
          out += "&gt;";
          break;
        case '"':
          out += "&quot;";
          break;
        case '\'':
          out += "&apos;";
          break;
        // Tab, LF and CR become character references so they survive inside attribute values,
        // where an XML parser would otherwise turn them into spaces.
        case '\t':
          out += "&#9;";
          break;
        case '\n':
          out += "&#10;";
          break;
        case '\r':
          out += "&#13;";
          break;
        default:
          // Other control characters below 0x20 are not allowed in XML 1.0 and become '?'.
          out += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
      }
    } else {
      // A well-formed multi-byte sequence is copied unchanged.
      out.append(text, i, length);
    }
    i += length;
  }
  return out;
}

std::string OmeXml(const OmeImage& image) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  // The schema URI appears three times: as the default namespace, and in schemaLocation both as
  // the namespace and as the base of ome.xsd.
  xml += (boost::format("<OME xmlns=\"%s\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                        "xsi:schemaLocation=\"%s %s/ome.xsd\" Creator=\"%s\">") %
          kSchema % kSchema % kSchema % XmlEscape(image.creator))
             .str();
  xml += "<Image ID=\"Image:0\" Name=\"" + XmlEscape(image.name) + "\">";
  if (!image.acquired.empty()) {
    xml += "<AcquisitionDate>" + XmlEscape(image.acquired) + "</AcquisitionDate>";
  }
  AppendPixels(image, &xml);
  if (!image.properties.empty()) xml += "<AnnotationRef ID=\"Annotation:0\"/>";
  xml += "</Image>";
  AppendAnnotations(image, &xml);
  xml += "</OME>";
  return xml;
}

}  // namespace qv::host
