#include "frame/messagecount.h"

#include "data/tables.h"
#include "platform/runtime/text.h"

namespace tp {

std::size_t COUNTMESSAGES(data::MESSAGESERVER& messages, const std::string& nameId) {
    if (!messages.isOpen()) return 0;
    std::size_t count = 0;
    const std::string who = trimRight(nameId);
    if (!who.empty() && messages.SEEK(tp::table::Value(nameId))) {
        while (!messages.EOF_() && trimRight(messages.ID_TO()) == who) {
            if (!messages.MSG_READ()) ++count;
            messages.SKIP(1);
        }
    }
    return count;
}

std::size_t COUNTMESSAGES(const std::string& nameId) {
    data::MESSAGESERVER messages;
    const std::size_t count = COUNTMESSAGES(messages, nameId);
    messages.CLOSE();
    return count;
}

} // namespace tp
