// The view-model states and events as shells see them: what the schema registers, that
// every state and event of every view model survives the wire whole, and the exact bytes
// where presence, oneofs, packing or field numbering decide what a shell receives.
#include <gmock/gmock.h>
#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <google/protobuf/stubs/logging.h>
#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "core/protobuf/enum_text.h"
#include "core/protobuf/testing/wire_cases.h"
#include "core/protobuf/wire.h"
#include "dtos.pb.h"
#include "viewmodels.pb.h"

namespace brendolax::protobuf {
namespace {

namespace gp = google::protobuf;
using gp::util::MessageDifferencer;
using ::testing::ElementsAreArray;
using testing::ExpectWireCases;
using testing::Hex;
using testing::Unhex;
using testing::WireCase;

// No message of the schema nests deeper than this; the limit only guards the filler.
constexpr int kMaxDepth = 8;

// Fills a message through reflection. With `zero`, every value is its type's default, which
// shows whether presence survives the wire; otherwise every value differs from the default
// (negative numbers included, so ten-byte varints occur), which shows whether any field is
// lost. `variant` picks the member that each oneof gets, so successive variants reach all.
struct Filler {
  // Counts up from zero. A oneof smaller than the largest one wraps round: variant 5 on a oneof of
  // three members sets the member at index 2.
  int variant = 0;
  // Child messages are still created in this mode but left empty, which is the default of a
  // message field.
  bool zero = false;

  void Fill(gp::Message& message, int depth = 0) const {
    const gp::Descriptor* type = message.GetDescriptor();
    for (int i = 0; i < type->field_count(); ++i) {
      const gp::FieldDescriptor* field = type->field(i);
      // Oneof members are left to the second loop. Setting them here one after another would clear
      // the previous member each time, so just the last one would reach the wire.
      if (field->containing_oneof() == nullptr) Put(message, field, depth);
    }
    for (int i = 0; i < type->oneof_decl_count(); ++i) {
      const gp::OneofDescriptor* oneof = type->oneof_decl(i);
      // Works on the oneof's own member count, so one variant number serves types with oneofs of
      // different sizes, nested ones included.
      Put(message, oneof->field(variant % oneof->field_count()), depth);
    }
  }

  void Put(gp::Message& message, const gp::FieldDescriptor* field, int depth) const {
    // Two elements with different values make a list show lost elements and changed order. A field
    // numbered 5 gets the seeds 5 and 105.
    const int copies = field->is_repeated() ? 2 : 1;
    for (int copy = 0; copy < copies; ++copy) {
      PutOne(message, field, field->number() + 100 * copy, depth);
    }
  }

  // Writes a single value derived from the seed, choosing the reflection call by the field's C++
  // type. The Add calls append to a repeated field and the Set calls replace a singular one;
  // reflection aborts when the wrong kind is used, so each case tests for repetition.
  void PutOne(gp::Message& message, const gp::FieldDescriptor* field, int seed, int depth) const {
    const gp::Reflection* r = message.GetReflection();
    const bool repeated = field->is_repeated();
    // A factor of 0 turns every number into its default and -1 makes it negative. The integer
    // product is formed before the division for doubles, so zero mode gives 0.0 and not a negative
    // zero, which would count as a value to be written.
    const int sign = zero ? 0 : -1;
    switch (field->cpp_type()) {
      case gp::FieldDescriptor::CPPTYPE_INT32:
        repeated ? r->AddInt32(&message, field, sign * seed)
                 : r->SetInt32(&message, field, sign * seed);
        break;
      case gp::FieldDescriptor::CPPTYPE_INT64:
        // The factor pushes most seeds beyond 32 bits: seed 5 gives -5000000035, which would come
        // back changed if it passed through an int32.
        repeated ? r->AddInt64(&message, field, sign * seed * int64_t{1'000'000'007})
                 : r->SetInt64(&message, field, sign * seed * int64_t{1'000'000'007});
        break;
      case gp::FieldDescriptor::CPPTYPE_DOUBLE:
        // Most of these thirds have no exact binary form, so a detour through a 32-bit float would
        // alter them and show up in the comparison.
        repeated ? r->AddDouble(&message, field, sign * seed / 3.0)
                 : r->SetDouble(&message, field, sign * seed / 3.0);
        break;
      case gp::FieldDescriptor::CPPTYPE_BOOL:
        repeated ? r->AddBool(&message, field, !zero) : r->SetBool(&message, field, !zero);
        break;
      case gp::FieldDescriptor::CPPTYPE_ENUM: {
        // The second declared value is never the default (UPLOAD_ITEM_STATE_FAILED is -10).
        const gp::EnumDescriptor* type = field->enum_type();
        // Seeds below 100 pick index 1 and the second copy, with a seed from 100 to 199, picks
        // index 2, wrapped by the number of values. An enum of two values therefore gets its first
        // value in the second copy, which is still kept as a list element.
        const int number = zero ? 0 : type->value((1 + seed / 100) % type->value_count())->number();
        repeated ? r->AddEnumValue(&message, field, number)
                 : r->SetEnumValue(&message, field, number);
        break;
      }
      case gp::FieldDescriptor::CPPTYPE_STRING: {
        std::string value;
        if (!zero) {
          // The length 3 is needed because the sample starts with a zero byte, at which a plain C
          // string would end. Bytes fields get content that is not UTF-8; text fields get accented
          // letters but must stay valid, since Encode and Decode refuse other text.
          value = field->type() == gp::FieldDescriptor::TYPE_BYTES
                      ? std::string("\x00\xff\xd8", 3) + std::to_string(seed)
                      : field->name() + " \u00e9\u00df " + std::to_string(seed);
        }
        repeated ? r->AddString(&message, field, value) : r->SetString(&message, field, value);
        break;
      }
      case gp::FieldDescriptor::CPPTYPE_MESSAGE: {
        // Creating the child marks the field as present even when nothing is put in it. The parent
        // message owns the child, so the pointer is not freed here.
        gp::Message* child =
            repeated ? r->AddMessage(&message, field) : r->MutableMessage(&message, field);
        // Stops a type that contains itself from recursing without end. The outermost message has
        // depth 0, so children at depth 8 are filled and anything below them stays empty.
        if (!zero && depth < kMaxDepth) Fill(*child, depth + 1);
        break;
      }
      default:
        // Reached for unsigned and float fields, for which there is no case above. Failing here
        // means a new field of such a type cannot go untested unnoticed.
        ADD_FAILURE() << "no sample value for " << field->full_name();
    }
  }
};

// The largest oneof reachable from `type`: that many variants give every member its turn.
int LargestOneof(const gp::Descriptor* type, int depth = 0) {
  // Starts at 1 so that a type without a oneof still gets one round in the loop over variants.
  int largest = 1;
  for (int i = 0; i < type->oneof_decl_count(); ++i) {
    largest = std::max(largest, type->oneof_decl(i)->field_count());
  }
  // Looks into child messages down to the same depth as Filler, so the count covers the oneofs
  // that Fill can reach. Scalar and enum fields have no message type and are passed over.
  for (int i = 0; i < type->field_count() && depth < kMaxDepth; ++i) {
    if (const gp::Descriptor* child = type->field(i)->message_type()) {
      largest = std::max(largest, LargestOneof(child, depth + 1));
    }
  }
  return largest;
}

// Encodes `sent` and decodes the bytes into a fresh message, as host and shell do.
std::unique_ptr<gp::Message> SendAndReceive(const gp::Message& sent, std::string& bytes) {
  const auto encoded = Encode(sent);
  // Failures are recorded here and reported as null, so callers assert on the pointer before they
  // use it. On a failed encoding the caller's bytes are left as they were.
  if (!encoded.has_value()) {
    ADD_FAILURE() << encoded.error().Message();
    return nullptr;
  }
  bytes = *encoded;
  // New on the sent message makes an empty one of the same concrete type, so this works for a type
  // known only by its base class.
  std::unique_ptr<gp::Message> received(sent.New());
  if (const auto decoded = Decode(bytes, *received); !decoded.has_value()) {
    ADD_FAILURE() << decoded.error().Message() << " from " << Hex(bytes);
    return nullptr;
  }
  return received;
}

// ---------------------------------------------------------------------------------------
// The registered file
// ---------------------------------------------------------------------------------------

const gp::FileDescriptor& ViewModelsFile() { return *AppState::descriptor()->file(); }

// Reads the schema back through its descriptor and compares it with lists written out here. Both
// lists are matched in order, so inserting a type in the middle fails although the names are all
// still there; a new type belongs at the end of its list.
TEST(ViewModelSchema, RegistersItsTypesInFileOrderWithoutPackageOrImports) {
  const gp::FileDescriptor& file = ViewModelsFile();
  EXPECT_EQ(file.name(), "viewmodels.proto");
  EXPECT_EQ(file.package(), "");
  EXPECT_EQ(file.dependency_count(), 0);
  EXPECT_EQ(file.syntax(), gp::FileDescriptor::SYNTAX_PROTO3);

  // Older callers address types by their index in the file, so the order is part of it.
  const std::vector<std::string> messages = {"NavigationCommand",
                                             "AppState",
                                             "Intent",
                                             "AppEvent",
                                             "TextInput",
                                             "ButtonPressed",
                                             "LoginEvent",
                                             "LoginState",
                                             "OnboardingStage",
                                             "OnboardingState",
                                             "OnboardingEvent",
                                             "ReceiveShareEvent",
                                             "ReceiveShareState",
                                             "ShareBottomSheetToggleChanged",
                                             "ShareBottomSheetNativeFile",
                                             "ShareBottomSheetEvent",
                                             "ShareBottomSheetState",
                                             "SearchBarFilter",
                                             "SearchBarState",
                                             "SearchBarEvent",
                                             "InViewItem",
                                             "GridHeader",
                                             "GridContext",
                                             "GridEntry",
                                             "Range",
                                             "GridViewEvent",
                                             "GridViewSnapshot",
                                             "WidgetEvent",
                                             "WidgetMediaItem",
                                             "WidgetState",
                                             "ViewerMetaData",
                                             "ViewerPageItem",
                                             "ViewerSearchLabel",
                                             "ViewerState",
                                             "ViewerEvent",
                                             "ViewerGPSUpdate",
                                             "MediaCount",
                                             "ToggleSetting",
                                             "Invitee",
                                             "InviteCode",
                                             "SettingsState",
                                             "ToggleEvent",
                                             "ClickedEvent",
                                             "SettingsAction",
                                             "UploadItem",
                                             "UploadViewModelSnapshot",
                                             "CreateAlbumState",
                                             "CreateAlbumEvent",
                                             "AlbumPath",
                                             "AlbumItemRef",
                                             "AlbumBreadcrumb",
                                             "AlbumFolderItem",
                                             "AlbumCollectionItem",
                                             "AlbumItem",
                                             "AlbumState",
                                             "AlbumCreateFolderRequest",
                                             "AlbumRenameItemRequest",
                                             "AlbumDeleteItemRequest",
                                             "AlbumMoveItemRequest",
                                             "AlbumEvent",
                                             "SearchSampleItem",
                                             "SearchCategoryItem",
                                             "SearchCategoriesState",
                                             "SearchCategoryRequest",
                                             "SearchCategoriesEvent",
                                             "SearchCategoryDetailState",
                                             "SearchSampleUpdateRequest",
                                             "SearchCategoryDetailEvent"};
  const std::vector<std::string> enums = {"AppRoute",
                                          "AppLifecycle",
                                          "NetworkConnectivity",
                                          "AppEnvironment",
                                          "OnboardingStageStatus",
                                          "OnboardingPhase",
                                          "PermissionStatus",
                                          "ReceiveSharePhase",
                                          "ShareBottomSheetPhase",
                                          "ShareBottomSheetToggle",
                                          "InViewItemIcon",
                                          "AvailableActions",
                                          "GridGrouping",
                                          "PendingScrollAnchor",
                                          "ViewerAction",
                                          "UploadItemState",
                                          "CreateAlbumPhase",
                                          "AlbumItemKind",
                                          "AlbumAction",
                                          "AlbumSort"};

  std::vector<std::string> declared_messages;
  int oneofs = 0;
  int members = 0;
  for (int i = 0; i < file.message_type_count(); ++i) {
    const gp::Descriptor* type = file.message_type(i);
    declared_messages.push_back(type->full_name());
    // No nested types also means no map fields, since the compiler turns a map into a nested entry
    // type.
    EXPECT_EQ(type->nested_type_count(), 0) << type->name();
    EXPECT_EQ(type->enum_type_count(), 0) << type->name();
    for (int f = 0; f < type->field_count(); ++f) {
      // An optional field would bring a synthetic oneof of its own, which the loop below would
      // count and whose name would not be "payload".
      EXPECT_FALSE(type->field(f)->has_optional_keyword()) << type->field(f)->full_name();
    }
    for (int o = 0; o < type->oneof_decl_count(); ++o) {
      EXPECT_EQ(type->oneof_decl(o)->name(), "payload") << type->name();
      ++oneofs;
      members += type->oneof_decl(o)->field_count();
    }
  }
  std::vector<std::string> declared_enums;
  for (int i = 0; i < file.enum_type_count(); ++i) {
    declared_enums.push_back(file.enum_type(i)->full_name());
    // In proto3 an unset enum field reads as zero, and Filler writes 0 as the default too, so zero
    // has to be a declared value and the first one.
    EXPECT_EQ(file.enum_type(i)->value(0)->number(), 0) << file.enum_type(i)->name();
  }
  EXPECT_THAT(declared_messages, ElementsAreArray(messages));
  EXPECT_THAT(declared_enums, ElementsAreArray(enums));
  // Totals over the whole file. Adding or removing an event member changes the second number even
  // when no type is added, so it has to be updated along with the schema.
  EXPECT_EQ(oneofs, 14);
  EXPECT_EQ(members, 80);
}

TEST(ViewModelSchema, KeepsTheNumberingShellsRelyOn) {
  const gp::FileDescriptor& file = ViewModelsFile();
  // SettingsState reserves its first number; no other message reserves anything.
  const gp::Descriptor* settings = SettingsState::descriptor();
  // Asserted and not just expected, because the next two lines read the range at index 0.
  ASSERT_EQ(settings->reserved_range_count(), 1);
  EXPECT_EQ(settings->reserved_range(0)->start, 1);
  EXPECT_EQ(settings->reserved_range(0)->end, 2);  // exclusive
  for (int i = 0; i < file.message_type_count(); ++i) {
    const gp::Descriptor* type = file.message_type(i);
    if (type != settings) {
      EXPECT_EQ(type->reserved_range_count(), 0) << type->name();
    }
  }

  // Numbers that were never used stay unused; every message not listed here numbers its
  // fields from 1 without a gap.
  const std::map<std::string, std::vector<int>> skipping = {
      {"NavigationCommand", {1, 3, 4}},
      {"LoginState", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 15, 16, 17, 18}},
      {"OnboardingStage", {1, 2, 3, 5}},
      {"OnboardingState", {1, 20, 21}},
      {"SearchBarState", {2, 3, 4, 5, 6}},
      {"ViewerPageItem", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13}},
      {"ViewerState", {1, 2, 3, 5, 6, 14, 15, 16, 17, 18, 19, 20}},
      {"SettingsState", {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21}},
  };
  for (int i = 0; i < file.message_type_count(); ++i) {
    const gp::Descriptor* type = file.message_type(i);
    std::vector<int> numbers;
    for (int f = 0; f < type->field_count(); ++f) numbers.push_back(type->field(f)->number());
    // Sorted because this check is about which numbers are in use, not about declaration order,
    // which is looked at separately for ViewerState.
    std::sort(numbers.begin(), numbers.end());
    std::vector<int> expected(numbers.size());
    // Builds 1, 2, 3 and so on up to the field count. NavigationCommand has three fields, for
    // which this gives {1, 2, 3}, and its entry in the map then replaces that with {1, 3, 4}.
    std::iota(expected.begin(), expected.end(), 1);
    if (auto it = skipping.find(type->name()); it != skipping.end()) expected = it->second;
    EXPECT_EQ(numbers, expected) << type->name();
  }

  // ViewerState declares 19 and 20 before 17 and 18.
  std::vector<int> viewer_numbers;
  // Not sorted, unlike the numbers above, so the result keeps declaration order.
  for (int i = 0; i < ViewerState::descriptor()->field_count(); ++i) {
    viewer_numbers.push_back(ViewerState::descriptor()->field(i)->number());
  }
  EXPECT_THAT(viewer_numbers, ElementsAreArray({1, 2, 3, 5, 6, 14, 15, 16, 19, 20, 17, 18}));

  // The one field that stands beside a oneof.
  const gp::FieldDescriptor* item_count = WidgetEvent::descriptor()->FindFieldByName("item_count");
  // Stops the test if the field has been renamed, as the next line would otherwise dereference
  // null.
  ASSERT_NE(item_count, nullptr);
  EXPECT_EQ(item_count->containing_oneof(), nullptr);
}

// ---------------------------------------------------------------------------------------
// Every state and event of every view model
// ---------------------------------------------------------------------------------------

struct ViewModel {
  // Becomes the last part of the test names, so it must be unique in the list and consist of
  // letters, digits and underscores, as the test framework demands.
  const char* name;
  // Points at the type's default instance, which the generated code owns and keeps, so nothing
  // here frees it. It serves as a prototype: tests call New on it and leave the instance itself
  // unchanged.
  const gp::Message* state;
  const gp::Message* event;  // null: the view model takes no events
};

// The list behind the parameterized tests below. A view model has to be entered here to be covered
// by them; sync and upload carry a null event, which the tests have to handle.
std::vector<ViewModel> ViewModels() {
  return {
      {"app", &AppState::default_instance(), &AppEvent::default_instance()},
      {"sync", &::dto::SyncStateSnapshot::default_instance(), nullptr},
      {"upload", &UploadViewModelSnapshot::default_instance(), nullptr},
      {"settings", &SettingsState::default_instance(), &SettingsAction::default_instance()},
      {"login", &LoginState::default_instance(), &LoginEvent::default_instance()},
      {"search_bar", &SearchBarState::default_instance(), &SearchBarEvent::default_instance()},
      {"onboarding", &OnboardingState::default_instance(), &OnboardingEvent::default_instance()},
      {"receive_share", &ReceiveShareState::default_instance(),
       &ReceiveShareEvent::default_instance()},
      {"share_bottom_sheet", &ShareBottomSheetState::default_instance(),
       &ShareBottomSheetEvent::default_instance()},
      {"create_album", &CreateAlbumState::default_instance(),
       &CreateAlbumEvent::default_instance()},
      {"album", &AlbumState::default_instance(), &AlbumEvent::default_instance()},
      {"search_categories", &SearchCategoriesState::default_instance(),
       &SearchCategoriesEvent::default_instance()},
      {"search_category_detail", &SearchCategoryDetailState::default_instance(),
       &SearchCategoryDetailEvent::default_instance()},
      {"widget", &WidgetState::default_instance(), &WidgetEvent::default_instance()},
      {"grid", &GridViewSnapshot::default_instance(), &GridViewEvent::default_instance()},
      {"viewer", &ViewerState::default_instance(), &ViewerEvent::default_instance()},
  };
}

// Runs its tests once per entry of ViewModels. Messages gives the state first and then the event
// if there is one, so tests that treat both alike need no null check.
class ViewModelMessages : public ::testing::TestWithParam<ViewModel> {
 protected:
  std::vector<const gp::Message*> Messages() const {
    std::vector<const gp::Message*> out = {GetParam().state};
    if (GetParam().event != nullptr) out.push_back(GetParam().event);
    return out;
  }
};

// Covers both directions at once: a default message must give no bytes, and those no bytes must
// parse into a message with nothing set.
TEST_P(ViewModelMessages, DefaultsEncodeToNothingAndNothingDecodesToDefaults) {
  for (const gp::Message* prototype : Messages()) {
    SCOPED_TRACE(prototype->GetTypeName());
    std::string bytes;
    const std::unique_ptr<gp::Message> received = SendAndReceive(*prototype, bytes);
    ASSERT_NE(received, nullptr);
    EXPECT_EQ(bytes, "");
    std::vector<const gp::FieldDescriptor*> set;
    // Lists the fields that are present, which is a stricter question than whether values equal
    // their defaults: an empty child message that was set would show up here.
    received->GetReflection()->ListFields(*received, &set);
    EXPECT_TRUE(set.empty());
  }
}

// Sends a filled message once per variant and compares what arrives. The number of rounds is the
// size of the largest oneof in the type or its children, so smaller oneofs simply repeat members.
TEST_P(ViewModelMessages, EveryFieldSurvivesTheWire) {
  for (const gp::Message* prototype : Messages()) {
    SCOPED_TRACE(prototype->GetTypeName());
    const int variants = LargestOneof(prototype->GetDescriptor());
    for (int variant = 0; variant < variants; ++variant) {
      std::unique_ptr<gp::Message> sent(prototype->New());
      Filler{.variant = variant}.Fill(*sent);
      std::string bytes;
      const std::unique_ptr<gp::Message> received = SendAndReceive(*sent, bytes);
      ASSERT_NE(received, nullptr);
      EXPECT_TRUE(MessageDifferencer::Equals(*sent, *received))
          << "sent:     " << sent->ShortDebugString()
          << "\nreceived: " << received->ShortDebugString();
      // Serializes the received message again and expects the same bytes. That comparison is fair
      // because none of these types has a map field, whose entries may come out in varying order.
      EXPECT_EQ(Hex(received->SerializeAsString()), Hex(bytes));
    }
  }
}

// A shell tells a member set to false, 0 or empty from no member at all.
TEST_P(ViewModelMessages, EventMemberAtItsDefaultStaysSet) {
  const gp::Message* event = GetParam().event;
  // Skipping also returns from the test body, so the lines below can use the event without a
  // further check.
  if (event == nullptr) GTEST_SKIP() << "takes no events";
  const gp::Descriptor* type = event->GetDescriptor();
  // An event type without a oneof, such as ReceiveShareEvent, makes no rounds here and passes.
  for (int o = 0; o < type->oneof_decl_count(); ++o) {
    const gp::OneofDescriptor* oneof = type->oneof_decl(o);
    for (int m = 0; m < oneof->field_count(); ++m) {
      const gp::FieldDescriptor* member = oneof->field(m);
      SCOPED_TRACE(member->full_name());
      std::unique_ptr<gp::Message> sent(event->New());
      // Calls Put directly instead of Fill, so the message holds this one member and nothing else
      // that could put bytes on the wire.
      Filler{.zero = true}.Put(*sent, member, 0);
      std::string bytes;
      const std::unique_ptr<gp::Message> received = SendAndReceive(*sent, bytes);
      ASSERT_NE(received, nullptr);
      // A member that is set writes at least its key and a value or length: a false switch in
      // field 5 is 28 00. A plain field at its default would write nothing.
      EXPECT_FALSE(bytes.empty());
      // Asks the received message which member is set and compares descriptors. Having bytes is
      // not enough, as they could have been read into another member.
      EXPECT_EQ(received->GetReflection()->GetOneofFieldDescriptor(*received, oneof), member);
    }
  }
}

// The lambda replaces the numeric suffix by the view model's name, which gives names such as
// AllViewModels/ViewModelMessages.EveryFieldSurvivesTheWire/login.
INSTANTIATE_TEST_SUITE_P(AllViewModels, ViewModelMessages, ::testing::ValuesIn(ViewModels()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// Exact bytes
// ---------------------------------------------------------------------------------------

TEST(ViewModelWire, AppShellLoginAndOnboarding) {
  // A key is the field number times 8 plus the wire type, so 18 is field 3 with a varint and 22 is
  // field 4 with a length. The member's zero value follows as 00.
  const WireCase app_events[] = {
      {"WIFI is a set member although it is the zero value", "networkChanged: WIFI", "18 00"},
      {"so is APP_SUSPENDED", "appLifecycle: APP_SUSPENDED", "10 00"},
      {"an empty event reports nothing", "", ""},
      {"an intent", "onIntent { name: \"clear_receive_share\" }",
       "22 15 0A 13 63 6C 65 61 72 5F 72 65 63 65 69 76 65 5F 73 68 61 72 65"},
  };
  ExpectWireCases<AppEvent>(app_events);

  const WireCase app_states[] = {
      {"no pending command writes no field 3", "initialRoute: \"/login\"",
       "0A 06 2F 6C 6F 67 69 6E"},
      {"a pending command is present even when empty", "pendingNavigation { }", "1A 00"},
  };
  ExpectWireCases<AppState>(app_states);

  const WireCase commands[] = {
      {"the first command of a view model, number 2 unused",
       "route: \"/maingrid\" reset_back_stack: true seq: 1",
       "0A 09 2F 6D 61 69 6E 67 72 69 64 18 01 20 01"},
  };
  ExpectWireCases<NavigationCommand>(commands);

  const WireCase onboarding_events[] = {
      {"a permission at the zero value is written",
       "permission_status: PERMISSION_STATUS_NOT_DETERMINED", "10 00"},
  };
  ExpectWireCases<OnboardingEvent>(onboarding_events);

  // One key byte has room for field numbers up to 15. Field 20 gives 20*8 = 160, which is 32 +
  // 1*128 and so is written A0 01, followed by the value 01.
  const WireCase onboarding_states[] = {
      {"field 20 takes a two-byte key", "onboarding_phase: ONBOARDING_PHASE_PERMISSION",
       "A0 01 01"},
      {"so does field 21", "permission_status: PERMISSION_STATUS_GRANTED_FULL", "A8 01 01"},
  };
  ExpectWireCases<OnboardingState>(onboarding_states);

  // Shows both sides of that limit: 14*8+2 = 114 fits in one byte as 72, while 16*8+2 = 130 needs
  // 82 01.
  const WireCase login_states[] = {
      {"field 14 has a one-byte key", "errorMessage: \"x\"", "72 01 78"},
      {"field 16 a two-byte key", "versionInfo: \"v\"", "82 01 01 76"},
      {"false writes nothing", "loginButtonEnabled: true", "60 01"},
  };
  ExpectWireCases<LoginState>(login_states);
}

TEST(ViewModelWire, ShareSheetReceivedSharesAndAlbumCreation) {
  const WireCase share_events[] = {
      {"reset false is a reset", "reset: false", "08 00"},
      {"collection 0 is an ad hoc share, not an absent member", "submit_collection_id: 0", "28 00"},
      {"a switch", "toggle_changed { toggle: SHARE_BOTTOM_SHEET_TOGGLE_METADATA value: true }",
       "22 04 08 01 10 01"},
  };
  ExpectWireCases<ShareBottomSheetEvent>(share_events);

  // A negative int32 is sign-extended to 64 bits before it is written, so -1 takes ten bytes after
  // its key. The text form shows bytes in octal: 377 is FF and 330 is D8.
  const WireCase share_states[] = {
      {"nothing prepared costs ten bytes", "native_share_prepared_count: -1",
       "60 FF FF FF FF FF FF FF FF FF 01"},
      {"the QR code holds any bytes", "qr_code: \"\\377\\330\"", "4A 02 FF D8"},
  };
  ExpectWireCases<ShareBottomSheetState>(share_states);

  const WireCase receive_events[] = {
      {"a button without a oneof", "buttonPressed { button: \"accept\" }",
       "0A 08 0A 06 61 63 63 65 70 74"},
  };
  ExpectWireCases<ReceiveShareEvent>(receive_events);

  const WireCase create_events[] = {
      {"the kind travels as text", "event_type: \"reset\"", "0A 05 72 65 73 65 74"},
  };
  ExpectWireCases<CreateAlbumEvent>(create_events);
}

TEST(ViewModelWire, SearchBarAndCategories) {
  const WireCase bar_states[] = {
      {"the first field is number 2", "focused: true", "10 01"},
  };
  ExpectWireCases<SearchBarState>(bar_states);

  const WireCase bar_events[] = {
      {"an entry is selected by a signed number", "filterSelected: -1",
       "10 FF FF FF FF FF FF FF FF FF 01"},
  };
  ExpectWireCases<SearchBarEvent>(bar_events);

  const WireCase category_events[] = {
      {"a false switch is still on the wire", "refresh: false", "08 00"},
  };
  ExpectWireCases<SearchCategoriesEvent>(category_events);

  const WireCase detail_events[] = {
      {"sample 0 is a present member", "toggle_selection: 0", "08 00"},
  };
  ExpectWireCases<SearchCategoryDetailEvent>(detail_events);

  // Packed, the list is one run under key 2A with a length of four bytes, because 200 takes two
  // (C8 01). Unpacked, each element repeats key 28. The second case is read-only since encoding
  // would give the packed form.
  const WireCase detail_states[] = {
      {"the selection is packed", "selected_ids: 3 selected_ids: 1 selected_ids: 200",
       "2A 04 03 01 C8 01"},
      {"and also reads unpacked", "selected_ids: 3 selected_ids: 1", "28 03 28 01", true},
  };
  ExpectWireCases<SearchCategoryDetailState>(detail_states);
}

TEST(ViewModelWire, GridAndWidget) {
  // The case with two members is read-only because the first one is dropped while parsing and
  // encoding gives just 28 01. The key of unknown field 99 is 792, which is 24 + 6*128, hence 98
  // 06; such a field is written after the known ones.
  const WireCase events[] = {
      {"medium 0 is a present member", "openItem: 0", "38 00"},
      {"a signal set to false is still on the wire", "clearSelection: false", "28 00"},
      {"no member encodes to nothing", "", ""},
      {"an action the enum does not name keeps its number", "performAction: 12", "20 0C"},
      {"a fraction is a fixed 64-bit double", "scrollbarPreviewFraction: 0.5",
       "49 00 00 00 00 00 00 E0 3F"},
      {"of two members the later wins", "clearSelection: true", "38 00 28 01", true},
      {"an unknown field is kept for the next encoding", "openItem: 7 99: 11", "38 07 98 06 0B"},
  };
  ExpectWireCases<GridViewEvent>(events);

  // TRASH is zero yet appears in the run, since list elements are written whatever their value.
  // Dropping zeros would lose the action and shorten the list from three bytes to two.
  const WireCase snapshots[] = {
      {"actions are packed",
       "availableActions: TRASH availableActions: SHARE "
       "availableActions: DELETE_FOREVER",
       "22 03 00 07 0B"},
      {"and also read unpacked", "availableActions: TRASH availableActions: SHARE", "20 00 20 07",
       true},
      {"a closed viewer is present and empty", "visibleRange { } context { } viewer { }",
       "0A 00 72 00 82 01 00"},
  };
  ExpectWireCases<GridViewSnapshot>(snapshots);

  const WireCase entries[] = {
      {"a header at index 0", "header { }", "1A 00"},
  };
  ExpectWireCases<GridEntry>(entries);

  // Field 2 lies outside the oneof and is a plain number, so a count of zero would not be written,
  // whereas an empty refreshQuery is.
  const WireCase widget_events[] = {
      {"a count alone sets no member", "item_count: 5", "10 05"},
      {"an empty query is a refresh of the whole library", "refreshQuery: \"\"", "0A 00"},
  };
  ExpectWireCases<WidgetEvent>(widget_events);
}

TEST(ViewModelWire, Viewer) {
  // The keys come from 17*8+2 = 138, 18*8 = 144 and 19*8 = 152, written 8A 01, 90 01 and 98 01.
  // Declaration order plays no part in the output.
  const WireCase states[] = {
      {"fields go out by number, 19 after 17 and 18 though declared before them",
       "pageItems { } currentPageIndex: 2 pendingShare: 1", "8A 01 00 90 01 02 98 01 01"},
      {"actions are packed",
       "availableActions: VIEWER_ACTION_TOGGLE_LIKE availableActions: VIEWER_ACTION_SHARE",
       "7A 02 00 07"},
  };
  ExpectWireCases<ViewerState>(states);

  // The nested position is nine bytes long: key 11, field 2 with a fixed 64-bit value, and eight
  // bytes of 0.5 with the lowest byte first.
  const WireCase events[] = {
      {"close false is a close", "close: false", "10 00"},
      {"a position", "updateGPS { latitude: 0.5 }", "32 09 11 00 00 00 00 00 00 E0 3F"},
  };
  ExpectWireCases<ViewerEvent>(events);
}

TEST(ViewModelWire, SettingsAndUploadQueue) {
  // The reserved number 1 arrives as an unknown field. It moves behind the known fields in the
  // bytes, so the hex has 08 78 last, and its text form cannot be parsed back, which leaves the
  // comparison to the decoded message.
  const WireCase settings[] = {
      {"the first field is number 2", "connection_type: \"wifi\"", "12 04 77 69 66 69"},
      {"a field 1 from elsewhere is kept, not read", "connection_type: \"wifi\" 1: 120",
       "12 04 77 69 66 69 08 78"},
      {"field 16 takes a two-byte key", "backupNotifications { }", "82 01 00"},
  };
  ExpectWireCases<SettingsState>(settings);

  const WireCase actions[] = {
      {"a click", "click { id: \"logout\" }", "12 08 0A 06 6C 6F 67 6F 75 74"},
  };
  ExpectWireCases<SettingsAction>(actions);

  // The state -10 is written as a sign-extended varint, F6 and then eight FF and 01. Numbers
  // without a name must pass through unchanged, as proto3 enums are open.
  const WireCase items[] = {
      {"a failed row takes ten bytes", "state: UPLOAD_ITEM_STATE_FAILED",
       "18 F6 FF FF FF FF FF FF FF FF 01"},
      {"an unnamed negative state keeps its number", "state: -1",
       "18 FF FF FF FF FF FF FF FF FF 01"},
  };
  ExpectWireCases<UploadItem>(items);
}

TEST(ViewModelWire, Albums) {
  const WireCase states[] = {
      {"the root is a present path without segments",
       "current_path { } screen_actions: ALBUM_ACTION_CREATE_FOLDER "
       "screen_actions: ALBUM_ACTION_CREATE_ALBUM",
       "0A 00 2A 02 04 05"},
  };
  ExpectWireCases<AlbumState>(states);

  // Numbers and switches are packed into one run, but strings cannot be, so each URL has its own
  // key. The empty one is kept as 2A 00; without it the second URL would line up with the first
  // id.
  const WireCase folders[] = {
      {"the cover lists stay aligned, an uncached cover included",
       "cover_media_ids: 7 cover_media_ids: 9 cover_urls: \"\" cover_urls: \"/c/9\" "
       "cover_media_blur: true cover_media_blur: false",
       "22 02 07 09 2A 00 2A 04 2F 63 2F 39 32 02 01 00"},
  };
  ExpectWireCases<AlbumFolderItem>(folders);

  // Lengths nest from the inside: five letters make a segment of 7 bytes with key and length, and
  // kind (2), the path's key and length (2) and the path (7) add up to 11, hence 0B.
  const WireCase events[] = {
      {"refresh false is still on the wire", "refresh: false", "08 00"},
      {"a sort the enum does not name keeps its number", "set_sort: 7", "60 07"},
      {"a folder by its path",
       "open_item { kind: ALBUM_ITEM_KIND_FOLDER path { segments: "
       "\"Trips\" } }",
       "3A 0B 08 01 1A 07 0A 05 54 72 69 70 73"},
  };
  ExpectWireCases<AlbumEvent>(events);
}

// ---------------------------------------------------------------------------------------
// Enums as text, and bytes from shells that are no event
// ---------------------------------------------------------------------------------------

TEST(ViewModelText, EnumsReadAsTheirNameOrTheirNumber) {
  // Covers a named and an unnamed value for two enums, one of which has negative numbers, so that
  // the fallback prints the sign too.
  EXPECT_EQ(EnumText(TRASH), "TRASH");
  EXPECT_EQ(EnumText(static_cast<AvailableActions>(12)), "12");
  EXPECT_EQ(EnumText(UPLOAD_ITEM_STATE_FAILED), "UPLOAD_ITEM_STATE_FAILED");
  EXPECT_EQ(EnumText(static_cast<UploadItemState>(-1)), "-1");
}

TEST(ViewModelDecoding, RefusesBytesThatAreNoEvent) {
  // What makes each input invalid: a length of 5 with two bytes left, FF announcing a further
  // byte, 0F asking for the undefined wire type 7, a key of zero, and C3 or FF where UTF-8 does
  // not allow it. In the last case the bad text sits one message deeper.
  const struct {
    const char* what;
    const gp::Message* type;
    const char* hex;
  } cases[] = {
      {"a length past the end", &GridViewEvent::default_instance(), "0A 05 08 01"},
      {"a varint cut short", &GridViewEvent::default_instance(), "38 FF"},
      {"an invalid wire type", &AppEvent::default_instance(), "0F"},
      {"field number 0", &LoginEvent::default_instance(), "00 00"},
      {"text that is not UTF-8", &AppEvent::default_instance(), "0A 02 C3 28"},
      {"nested text that is not UTF-8", &LoginEvent::default_instance(), "0A 04 12 02 FF 41"},
  };
  const gp::LogSilencer quiet;  // the runtime logs every UTF-8 refusal
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh message per case keeps fields from a half-read input out of the next one.
    std::unique_ptr<gp::Message> event(c.type->New());
    const auto decoded = Decode(Unhex(c.hex), *event);
    ASSERT_FALSE(decoded.has_value());
    // Expects the outer event's type name in the error, for nested failures as well, so that a log
    // line tells which kind of event was refused.
    EXPECT_NE(decoded.error().Message().find(c.type->GetTypeName()), std::string::npos)
        << decoded.error().Message();
  }
}

}  // namespace
}  // namespace brendolax::protobuf
