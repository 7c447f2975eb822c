#include "frame/session.h"

#include "data/conventions.h"

namespace tp {

LoginSession& loginSession() {
    static LoginSession session;
    return session;
}

bool isSuperUser() {
    return data::securityLevel(loginSession().SecurityLevel) == '1';
}

bool isEmployeeOnly() {
    return data::securityLevel(loginSession().SecurityLevel) == '3';
}

} // namespace tp
