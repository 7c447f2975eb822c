#include "frame/session.h"

namespace tp {

LoginSession& loginSession() {
    static LoginSession session;
    return session;
}

} // namespace tp
