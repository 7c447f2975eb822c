#pragma once
// Puts a table's order back when a step that changes it ends, whether it ends early or not.
#include "platform/table/dbserver.h"

namespace tp::table {

class OrderKeeper {
public:
    explicit OrderKeeper(DBSERVER& table) : table_(table), order_(table.INDEXORD()) {}
    ~OrderKeeper() { table_.SETORDER(order_); }
    OrderKeeper(const OrderKeeper&) = delete;
    OrderKeeper& operator=(const OrderKeeper&) = delete;

private:
    DBSERVER& table_;
    int order_;
};

} // namespace tp::table
