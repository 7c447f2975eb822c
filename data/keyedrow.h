#pragma once
// The one way a single row is found by its key.
//
// A seek stands on the first entry whose key begins with the value sought, and an entry can be
// older than its row: another workstation changed the row since, a writer was killed between the
// row and its index, or the other program left two entries for one row. Comparing the field only
// there would take "not found" (or another row) for an answer while the row that holds the key
// sits a few entries on. So every entry under the key is tried, and the row taken is the first
// whose fields hold the values now.
#include <string>
#include <vector>

#include "platform/table/keyrange.h"

namespace tp::data {

class OfficeServer;
class EMPSERVER;

// One field of a key and the value the row must hold there (table text; blanks after it do
// not count, blanks before it do, as they do in the index).
struct KeyPart {
    std::string field;
    std::string value;
};

// Sets the order `tag` and stands on the first row, in that order, whose fields hold `parts`;
// the key sought is the values in turn, each filled to its field's width, so that the tag's key
// must begin with those fields. None, standing on the phantom record, when no row holds them,
// when a value is blank or wider than its field, or when the table or the tag is not there;
// Unreadable, there too, when a read of the index or a row was refused (the table's errorText()
// says why): the row may be there. Rows marked deleted count as the table's setting says.
table::KeyedRow findKeyedRow(OfficeServer& server, const std::string& tag, const std::vector<KeyPart>& parts);
// Whether findKeyedRow found the row. False also when the read was refused: where "not there" leads
// anywhere (a list that leaves the row out, a check that lets a change through), ask findKeyedRow.
bool seekKeyedRow(OfficeServer& server, const std::string& tag, const std::vector<KeyPart>& parts);
// The same for a key of one field.
bool seekKeyedRow(OfficeServer& server, const std::string& tag, const std::string& field,
                  const std::string& value);
table::KeyedRow findKeyedRow(OfficeServer& server, const std::string& tag, const std::string& field,
                             const std::string& value);

// Finds an employee's row by its id (blanks around it do not count), as findKeyedRow. Moves the
// table to its NAME_ID order.
table::KeyedRow findEmployeeId(EMPSERVER& employees, const std::string& nameId);
// Whether it found the row (false also when the read was refused, as seekKeyedRow).
bool seekEmployeeId(EMPSERVER& employees, const std::string& nameId);

} // namespace tp::data
