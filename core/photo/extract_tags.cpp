#include "core/photo/extract_tags.h"

#include "core/base/format.h"
#include "core/base/unicode.h"
#include "core/photo/read_metadata.h"
#include "core/photo/trim.h"
#include "core/utils/image/format_detect.h"

namespace brendolax::photo {

namespace {

// A keyword as the sync records carry it: IPTC and older XMP writers store Latin-1
// without saying so, and a record with other bytes than UTF-8 no peer can read.
std::string Keyword(std::string_view text) { return base::Utf8OrLatin1(TrimSpace(text)); }

void AddKeywords(const TagValue& value, std::vector<std::string>& out) {
  if (const auto* list = std::get_if<TagList>(&value)) {
    for (const TagScalar& element : *list) {
      if (const auto* text = std::get_if<std::string>(&element)) out.push_back(Keyword(*text));
    }
    return;
  }
  const auto* text = std::get_if<std::string>(&value);
  if (!text) return;
  std::string_view rest = *text;
  for (size_t comma = rest.find(','); comma != std::string_view::npos; comma = rest.find(',')) {
    out.push_back(Keyword(rest.substr(0, comma)));
    rest.remove_prefix(comma + 1);
  }
  out.push_back(Keyword(rest));
}

}  // namespace

base::Result<std::vector<std::string>> ExtractPhotoTags(std::istream& in, std::string_view hint) {
  auto format_name = utils::DetectFormat(hint, in);
  if (!format_name) return base::Errorf("failed to detect format: %w", format_name.error());
  if (auto rewound = Rewind(in); !rewound) {
    return base::Errorf("failed to reset reader: %w", rewound.error());
  }
  const utils::ImageMetaFormat format = BX_TRY(utils::MapImageFormatToImageMeta(*format_name));
  std::vector<std::string> keywords;
  BX_TRY(DecodeTags(in, format, [&](const TagInfo& tag) {
    if (tag.name == "Subject" || tag.name == "Keywords") AddKeywords(tag.value, keywords);
  }));
  return keywords;
}

}  // namespace brendolax::photo
