#include "frame/sharedwindows.h"

#include "data/conventions.h"
#include "frame/session.h"
#include "platform/runtime/codepage.h"

namespace tp {

std::string tableText(const QString& text) {
    return fromUtf8(text.toStdString());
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

} // namespace tp
