/*
 * Turns the core's plain invite data into the message the settings screen shows. Byte counts
 * become readable text, translated templates receive the user's values, and text from the data is
 * reduced to valid UTF-8 before it enters the message.
 */
#include "core/viewmodels/screens/invite_block.h"

#include "core/base/unicode.h"
#include "core/utils/number/byte_size.h"
#include "core/viewmodels/screens/fill_template.h"

namespace brendolax::screens {

std::shared_ptr<const InviteCode> BuildInviteBlock(const InviteCodeData& data,
                                                   const Translate& translate) {
  auto block = std::make_shared<InviteCode>();
  for (const InviteeData& invitee : data.invitees) {
    Invitee* shown = block->add_invitees();
    shown->set_name(invitee.name.empty() ? translate("settings.referral.deleted_user")
                                         : base::ValidUtf8(invitee.name));
    shown->set_bonus(utils::FormatBytes(invitee.bonus_bytes));
    // A status without a translation shows as its key.
    shown->set_status(base::ValidUtf8(translate("settings.referral.status." + invitee.status)));
    shown->set_date(base::ValidUtf8(invitee.date));
  }
  // Cleaned once, since the code and the address go both into the share text and into fields of
  // their own.
  const std::string code = base::ValidUtf8(data.code);
  const std::string url = base::ValidUtf8(data.url);
  const std::string bonus = utils::FormatBytes(data.bonus_bytes);
  // Arguments fill the placeholders from left to right, so a translation has to name bonus, code
  // and address in this order.
  block->set_share_text(FillTemplate(translate("settings.invite.share_text"), {bonus, code, url}));
  block->set_info_text(FillTemplate(translate("settings.referral.description"), {bonus}));
  block->set_total_bonus_text(utils::FormatBytes(data.total_bonus_bytes));
  block->set_bonus_earned_title(translate("settings.referral.total_bonus"));
  block->set_redeemed_title(translate("settings.referral.redeemed_title"));
  block->set_empty_invitees_text(translate("settings.referral.empty"));
  block->set_code(code);
  block->set_url(url);
  // The raw number goes out beside the formatted texts.
  block->set_bonus_bytes(data.bonus_bytes);
  return block;
}

}  // namespace brendolax::screens
