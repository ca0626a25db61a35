/*
 * Looks a field up by name; the first of a name wins.
 */
#include "record.h"

namespace tasks {

const Value* Find(const Record& record, const std::string& name)
{
    for (const Field& field : record)
        if (field.name == name) return &field.value;
    return nullptr;
}

}  // namespace tasks
