/*
 * Assembles, in memory, the two halves of a motion photo: an MP4 and a JPEG head that can carry an
 * XMP packet. A caller passes the packet text and the video bytes to the JPEG builder, which
 * places the video straight after the end-of-image marker. The parts share no state, so a test can
 * combine mismatched lengths, flags or types.
 */
#include "core/platform/testing/motion_photo_fixtures.h"

#include <fmt/format.h>

#include "core/platform/mp4ffseg/box_writer.h"
#include "core/platform/mp4ffseg/testing/mp4_builder.h"

namespace brendolax::platform::testing {

using mp4ffseg::BoxWriter;

std::vector<uint8_t> MotionVideo(const MotionVideoSpec& spec) {
  mp4ffseg::SyntheticMovie movie;
  if (spec.video != mp4ffseg::FourCC()) {
    movie.tracks.push_back(mp4ffseg::UniformTrack("vide", 1, 25, 5, 1, 200));
    movie.tracks.back().entry = spec.video;
  }
  if (spec.with_audio) {
    movie.tracks.push_back(mp4ffseg::UniformTrack("soun", 2, 8000, 5, 1024, 20));
    movie.tracks.back().entry = "mp4a";
  }
  std::vector<uint8_t> built = mp4ffseg::BuildMp4(movie);
  // The box size is a big-endian 32-bit number, so byte 3 alone holds it as long as the box is
  // shorter than 256 bytes.
  const size_t ftyp_size = built[3];  // the builder's own small file-type box
  BoxWriter w;
  const size_t ftyp = w.Begin("ftyp");
  w.Type("mp42");
  w.U32(0);
  w.Type("isom");
  w.Type("mp42");
  w.End(ftyp);
  w.Bytes(std::span(built).subspan(ftyp_size));
  if (spec.total_size > w.size()) {
    const size_t free = w.Begin("free");
    // The free box's header is already written and counted here, so a gap of 100 bytes becomes 8
    // header bytes and 92 zeros.
    w.Zeros(spec.total_size - w.size());
    w.End(free);
  }
  return w.Take();
}

std::string MotionPhotoXmp(std::string_view motion_photo, std::string_view video_length,
                           std::string_view video_mime) {
  // The placeholders are filled in document order, so the type comes before the length, unlike in
  // the parameter list.
  return fmt::format(
      R"(<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?>
<x:xmpmeta xmlns:x="adobe:ns:meta/">
 <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
  <rdf:Description rdf:about=""
    xmlns:Camera="http://ns.google.com/photos/1.0/camera/"
    xmlns:Container="http://ns.google.com/photos/1.0/container/"
    xmlns:Item="http://ns.google.com/photos/1.0/container/item/"
    Camera:MotionPhoto="{}" Camera:MotionPhotoVersion="1">
   <Container:Directory>
    <rdf:Seq>
     <rdf:li rdf:parseType="Resource">
      <Container:Item Item:Mime="image/jpeg" Item:Semantic="Primary" Item:Length="0"/>
     </rdf:li>
     <rdf:li rdf:parseType="Resource">
      <Container:Item Item:Mime="{}" Item:Semantic="MotionPhoto" Item:Length="{}"/>
     </rdf:li>
    </rdf:Seq>
   </Container:Directory>
  </rdf:Description>
 </rdf:RDF>
</x:xmpmeta>
<?xpacket end="w"?>)",
      motion_photo, video_mime, video_length);
}

std::vector<uint8_t> JpegWithXmp(std::string_view xmp, const std::vector<uint8_t>& appended) {
  BoxWriter w;  // big-endian writes serve JPEG segments as well
  w.U16(0xFFD8);
  if (!xmp.empty()) {
    constexpr std::string_view kSignature{"http://ns.adobe.com/xap/1.0/\0", 29};
    w.U16(0xFFE1);
    // A segment's length counts its own two bytes but not the marker: 100 bytes of XMP give 2 + 29
    // + 100 = 131. The 16-bit field holds at most 65504 bytes of XMP.
    w.U16(static_cast<uint16_t>(2 + kSignature.size() + xmp.size()));
    w.Bytes(std::span(reinterpret_cast<const uint8_t*>(kSignature.data()), kSignature.size()));
    w.Bytes(std::span(reinterpret_cast<const uint8_t*>(xmp.data()), xmp.size()));
  }
  w.U16(0xFFE0);
  w.U16(16);
  w.Bytes(std::vector<uint8_t>{'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});
  w.U16(0xFFD9);
  w.Bytes(appended);
  return w.Take();
}

}  // namespace brendolax::platform::testing
