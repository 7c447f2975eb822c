#include "booking/common.h"

#include "data/conventions.h"
#include "frame/session.h"
#include "platform/runtime/codepage.h"
#include "platform/runtime/text.h"

namespace tp::booking {

std::string tableText(const QString& text) {
    return fromUtf8(text.toStdString());
}

QString shownText(std::string_view field) {
    return QString::fromStdString(toUtf8(trim(field)));
}

bool isSuperUser() {
    return data::securityLevel(loginSession().SecurityLevel) == '1';
}

QString notAllowedText() {
    return QStringLiteral("Only a Level 1 - Super User may use this screen.");
}

QString lockToUpdateText() {
    return QStringLiteral("Unable to lock record to update changes. Please try again later.");
}

} // namespace tp::booking
