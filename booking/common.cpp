#include "booking/common.h"

#include "data/conventions.h"
#include "frame/session.h"
#include "platform/runtime/codepage.h"
#include "platform/runtime/text.h"

namespace tp::booking {

QString shownText(std::string_view field) {
    return QString::fromStdString(toUtf8(trim(field)));
}

} // namespace tp::booking
