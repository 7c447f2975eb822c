#include "admin/setuphelpers.h"

#include "data/conventions.h"
#include "frame/session.h"
#include "platform/runtime/codepage.h"
#include "platform/runtime/text.h"

namespace tp::admin {

QString shownText(const std::string& field) {
    return QString::fromStdString(toUtf8(trimRight(field)));
}

} // namespace tp::admin
