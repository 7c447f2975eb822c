#pragma once
// Dialog resources of the saved remarks: the list "_RemarksAdmin" and the editor "_EditRemarks".
#include "platform/window/resource.h"

namespace tp::resources {

const window::DialogResource& RemarksAdminDialog();
const window::DialogResource& EditRemarksDialog();

// Most characters of a remark: the width of the remarks table's comments field.
inline constexpr int RemarkWidth = 80;

} // namespace tp::resources
