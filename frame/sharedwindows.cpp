#include "frame/sharedwindows.h"

namespace tp {

QString notAllowedText() {
    return QStringLiteral("Only a Level 1 - Super User may use this screen.");
}

QString lockToUpdateText() {
    return QStringLiteral("Unable to lock record to update changes. Please try again later.");
}

} // namespace tp
