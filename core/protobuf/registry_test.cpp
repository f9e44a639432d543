/*
 * Compares the schema compiled into the program with tables written out by hand, so that a
 * renamed, renumbered, reordered or retyped declaration fails a test. Everything is read from the
 * descriptors in the generated pool. FileOutline and MessageLayout turn a descriptor into one line
 * of text, which the first two tests compare with their expected strings; the enum test builds its
 * line in place. A wanted schema change therefore has to be entered in these tables as well.
 */
#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "bridge.pb.h"
#include "core/location.pb.h"
#include "core/name.pb.h"
#include "dtos.pb.h"
#include "platform.pb.h"
#include "sync/metadata.pb.h"
#include "sync/searchlabel.pb.h"

namespace brendolax::protobuf {
namespace {

namespace gp = google::protobuf;

// The pool where generated code registers its types. Its lookups by name return null for something
// that is not registered, so callers compare or assert before using the result.
const gp::DescriptorPool& Pool() { return *gp::DescriptorPool::generated_pool(); }

// "package | imports | messages | enums" of a registered file, in declaration order.
std::string FileOutline(const gp::FileDescriptor& file) {
  // Each group is opened by a bar and each name by a space, so an empty group adds nothing: a file
  // without imports reads "protobuf | | SearchLabelSync |", with no space after the last bar.
  std::string out = file.package() + " |";
  for (int i = 0; i < file.dependency_count(); ++i) out += " " + file.dependency(i)->name();
  out += " |";
  for (int i = 0; i < file.message_type_count(); ++i) out += " " + file.message_type(i)->name();
  out += " |";
  for (int i = 0; i < file.enum_type_count(); ++i) out += " " + file.enum_type(i)->name();
  return out;
}

// "name:type=number" per field in declaration order; "?" marks explicit presence, "*" a
// repeated field, "!" an explicit packed option; reserved numbers come last.
std::string MessageLayout(const gp::Descriptor& message) {
  std::string out;
  // Goes by declaration order, not by number, so moving a field within its message changes the
  // text even when its number stays.
  for (int i = 0; i < message.field_count(); ++i) {
    const gp::FieldDescriptor& f = *message.field(i);
    if (!out.empty()) out += ' ';
    out += f.name() + ":";
    // Message and enum fields are shown by their full type name, which keeps
    // platform.LocalMediaItemType apart from bridge.LocalMediaItemType; scalar fields fall through
    // to the plain type name, such as int64.
    if (f.message_type()) {
      out += f.message_type()->full_name();
    } else if (f.enum_type()) {
      out += f.enum_type()->full_name();
    } else {
      out += f.type_name();
    }
    out += "=" + std::to_string(f.number());
    // Tests for the keyword in the schema and not for presence in general. A message field such as
    // timeInfo can tell set from unset without it and gets no mark, while deviceInfo is declared
    // optional and does.
    if (f.has_optional_keyword()) out += '?';
    if (f.is_repeated()) out += '*';
    // Looks at the option as written. Numeric lists in proto3 are packed by default, so
    // excludedClusterIds shows "*" alone, whereas embedding, which spells the option out, shows
    // "*!".
    if (f.options().packed()) out += '!';
  }
  for (int i = 0; i < message.reserved_range_count(); ++i) {
    const auto* range = message.reserved_range(i);
    out += " reserved " + std::to_string(range->start);
    // The end of a reserved range is exclusive. Reserving 12 is stored as 12 to 13, and 13 - 1
    // equals the start, so it prints as "12"; a range stored as 4 to 7 would print as "4-6".
    if (range->end - 1 != range->start) out += "-" + std::to_string(range->end - 1);
  }
  return out;
}

// The registered name is the path that other schema files import, so a build that compiles a file
// under another root would change it and fail here.
TEST(Registry, FilesAreRegisteredUnderTheirImportNames) {
  // Each file is reached through one of its types so that its code is linked in.
  const struct {
    const gp::FileDescriptor* file;
    std::string_view name, outline;
  } cases[] = {
      {::protobuf::MediaMetaData::descriptor()->file(), "sync/metadata.proto",
       "protobuf | | MediaMetaData SearchLabel TimeInfo DeviceInfo GpsCoordinates VideoDetails "
       "PhotoDetails FaceEmbedding | MediaType RepresentationType"},
      {::protobuf::SearchLabelSync::descriptor()->file(), "sync/searchlabel.proto",
       "protobuf | | SearchLabelSync |"},
      {::protobuf::GeoHashData::descriptor()->file(), "core/location.proto",
       "protobuf | | GeoHashData RegionShape Location Rect Ring Point Polygon | LocationCategory"},
      {::protobuf::MultiLanguageValues::descriptor()->file(), "core/name.proto",
       "protobuf | | MultiLanguageValues LanguageValues LanguageValue |"},
      {::dto::SyncStateSnapshot::descriptor()->file(), "dtos.proto",
       "dto | | SheetCommand SyncStateSnapshot | SyncIcon LocalMediaAccessPermission"},
      {::platform::FloatArray::descriptor()->file(), "platform.proto",
       "platform | dtos.proto | NestedFloatArray FloatArray LongArray LocalMediaItemData "
       "LocalMediaItems LocalMediaAlbums | LocalMediaItemType"},
      {::bridge::LocalMediaItem::descriptor()->file(), "bridge.proto",
       "bridge | | LocalMediaItem | LocalMediaItemType"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.file->name(), c.name);
    // Compares addresses: the pool must hand back the very descriptor that the generated type
    // points to, and a null from a failed lookup fails too.
    EXPECT_EQ(Pool().FindFileByName(std::string(c.name)), c.file);
    EXPECT_EQ(c.file->syntax(), gp::FileDescriptor::SYNTAX_PROTO3);
    EXPECT_EQ(FileOutline(*c.file), c.outline);
  }
  // The import resolves against the shared records' own registration.
  EXPECT_EQ(Pool().FindEnumTypeByName("dto.LocalMediaAccessPermission")->file()->name(),
            "dtos.proto");
}

TEST(Registry, MessagesKeepTheirFieldNamesNumbersAndPresence) {
  // Messages are named by string and looked up in the pool. ValuesEntry is the nested type that
  // the compiler generates for a map field, so its key and value can be checked like ordinary
  // fields.
  const struct {
    std::string_view message, layout;
  } cases[] = {
      {"protobuf.MediaMetaData",
       "type:protobuf.MediaType=1 fileName:string=2 sizeInBytes:uint32=3 width:int32=5 "
       "height:int32=6 timeInfo:protobuf.TimeInfo=7 deviceInfo:protobuf.DeviceInfo=8? "
       "gps:protobuf.GpsCoordinates=9? videoDetails:protobuf.VideoDetails=10? "
       "photoDetails:protobuf.PhotoDetails=11? searchLabels:protobuf.SearchLabel=13* "
       "xxh3Hash:uint64=14? sha1Hash:bytes=15? faceEmbeddings:protobuf.FaceEmbedding=16* "
       "description:bytes=17? reserved 12"},
      {"protobuf.SearchLabel", "remoteID:int64=1"},
      {"protobuf.TimeInfo", "SecondsSinceEpochUTC:uint64=1 SecondsUTCOffset:int32=2"},
      {"protobuf.DeviceInfo", "maker:string=1 model:string=2"},
      {"protobuf.GpsCoordinates", "lat:float=1 long:float=2"},
      {"protobuf.VideoDetails", "druationInSeconds:float=1 fps:float=2 bitrate:uint64=3"},
      {"protobuf.PhotoDetails",
       "IsoSpeed:uint32=1 exposureTime:float=2 focalLength:float=3 aperture:float=4"},
      {"protobuf.FaceEmbedding",
       "embedding:float=1*! model:int32=2 representationType:protobuf.RepresentationType=3 "
       "topLeftX:float=4 topLeftY:float=5 width:float=6 height:float=7 clusterId:int64=8? "
       "syncId:int64=10 excludedClusterIds:int64=11* isCorePoint:bool=12"},
      {"protobuf.SearchLabelSync",
       "type:int32=1 value:string=2 languageId:int32=3 autoCompleteOrder:int32=4 "
       "mergedWith:int64=5? visible:bool=6? thumbnailId:int64=7?"},
      {"protobuf.GeoHashData", "regionShapes:protobuf.RegionShape=1* cities:protobuf.Location=2*"},
      {"protobuf.RegionShape",
       "regionID:int64=1 countryID:string=2? boundingBox:protobuf.Rect=3 "
       "geometry:protobuf.Polygon=4*"},
      {"protobuf.Location",
       "centerPoint:protobuf.Point=1 locationId:int64=2 regionId:int64=3 "
       "category:protobuf.LocationCategory=4"},
      {"protobuf.Rect", "southWest:protobuf.Point=1 northEast:protobuf.Point=2"},
      {"protobuf.Ring", "points:protobuf.Point=1*"},
      {"protobuf.Point", "lat:float=1 long:float=2"},
      {"protobuf.Polygon", "rings:protobuf.Ring=1*"},
      {"protobuf.MultiLanguageValues", "values:protobuf.MultiLanguageValues.ValuesEntry=1*"},
      {"protobuf.MultiLanguageValues.ValuesEntry", "key:string=1 value:protobuf.LanguageValues=2"},
      {"protobuf.LanguageValues", "values:protobuf.LanguageValue=1* language:string=2?"},
      {"protobuf.LanguageValue", "key:int64=1 values:string=2*"},
      {"dto.SheetCommand", "sheet_name:string=1 param:string=2 seq:int64=3"},
      {"dto.SyncStateSnapshot",
       "message:string=1 icon:dto.SyncIcon=2 remoteSyncInProgress:bool=3 last_error:string=4"},
      {"platform.NestedFloatArray", "inner_arrays:platform.FloatArray=1*"},
      {"platform.FloatArray", "data:float=1*!"},
      {"platform.LongArray", "data:int64=1*!"},
      {"platform.LocalMediaItemData",
       "uri:string=1 name:string=2 timestamp:string=3 collections:string=4* "
       "type:platform.LocalMediaItemType=5 hidden:bool=6 liked:bool=7"},
      {"platform.LocalMediaItems",
       "previous_cursor:string=1 next_cursor:string=2 count:int64=3 "
       "permission:dto.LocalMediaAccessPermission=4 items:platform.LocalMediaItemData=5*"},
      {"platform.LocalMediaAlbums", "albums:string=1*"},
      {"bridge.LocalMediaItem",
       "uri:string=1 name:string=2 timestamp:string=3 collections:string=4* "
       "type:bridge.LocalMediaItemType=5 hidden:bool=6 liked:bool=7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const gp::Descriptor* message = Pool().FindMessageTypeByName(std::string(c.message));
    // Ends the whole test at the first unknown name, since the next line dereferences the pointer;
    // a wrong layout merely fails and lets the loop go on.
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(MessageLayout(*message), c.layout);
  }
}

TEST(Registry, EnumsKeepTheirValueNamesAndNumbers) {
  // Values are listed in declaration order with their numbers. The number is what goes on the
  // wire, and the name is what the text form shows, so both are held fixed.
  const struct {
    std::string_view type, values;
  } cases[] = {
      {"protobuf.MediaType", "MEDIA_TYPE_PHOTO=0 MEDIA_TYPE_VIDEO=1 MEDIA_TYPE_LIVE_PHOTO=2"},
      {"protobuf.RepresentationType",
       "REPRESENTATION_TYPE_ORIGINAL=0 REPRESENTATION_TYPE_1920LE=1"},
      {"protobuf.LocationCategory", "CITY=0 CITY_DISTRICT=1"},
      {"dto.SyncIcon",
       "SYNC_ICON_UNSPECIFIED=0 SYNC_ICON_FINISHED=1 SYNC_ICON_WAITING=2 SYNC_ICON_IN_PROGRESS=3"},
      {"dto.LocalMediaAccessPermission", "NONE=0 LIMITED=1 FULL=2"},
      {"platform.LocalMediaItemType",
       "LOCAL_MEDIA_ITEM_TYPE_PHOTO=0 LOCAL_MEDIA_ITEM_TYPE_VIDEO=1 "
       "LOCAL_MEDIA_ITEM_TYPE_MOTION_PHOTO=2"},
      {"bridge.LocalMediaItemType",
       "LOCAL_MEDIA_ITEM_TYPE_PHOTO=0 LOCAL_MEDIA_ITEM_TYPE_VIDEO=1 "
       "LOCAL_MEDIA_ITEM_TYPE_MOTION_PHOTO=2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    const gp::EnumDescriptor* type = Pool().FindEnumTypeByName(std::string(c.type));
    ASSERT_NE(type, nullptr);
    std::string values;
    // Reads the values by index and joins them with single spaces; no space comes first because
    // the text is still empty at the first value.
    for (int i = 0; i < type->value_count(); ++i) {
      if (!values.empty()) values += ' ';
      values += type->value(i)->name() + "=" + std::to_string(type->value(i)->number());
    }
    EXPECT_EQ(values, c.values);
  }
}

}  // namespace
}  // namespace brendolax::protobuf
