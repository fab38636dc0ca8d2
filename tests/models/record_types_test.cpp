/*
 * Checks the rows of recordTypes(), first by themselves and then through a registry. In the first
 * test a row's adapter must report the row's own typeId, and no number, class name or box name may
 * occur twice. The second test registers the adapters and looks each one up by its number.
 */
#include "models/record.h"
#include "models/record_types.h"

#include <gtest/gtest.h>
#include <set>
#include <string>

using namespace vantro;

TEST(RecordTypes, EachRowIsConsistentAndUnique) {
    std::set<int> numbers;
    std::set<std::string> classes;
    std::set<std::string> boxes;
    for (const RecordType &type : recordTypes()) {
        SCOPED_TRACE(type.recordClass);
        const auto adapter = type.makeAdapter();
        EXPECT_EQ(adapter->typeId(), type.typeId);
        // insert() returns false in second for a value already in the set, so a repeat fails here.
        EXPECT_TRUE(numbers.insert(type.typeId).second);
        EXPECT_TRUE(classes.insert(type.recordClass).second);
        EXPECT_TRUE(boxes.insert(type.boxName).second);
        // One encoder class per kind.
        EXPECT_TRUE(*adapter == *type.makeAdapter());
    }
    EXPECT_TRUE(boxes.count("productBox"));
}

TEST(RecordTypes, RegistersEveryEncoder) {
    db::TypeRegistry registry;
    registerRecordAdapters(registry);
    for (const RecordType &type : recordTypes()) {
        const db::TypeAdapter *adapter = registry.findById(type.typeId);
        // A null result must end the test, because the next line hands the pointer to equals().
        ASSERT_NE(adapter, nullptr) << type.recordClass;
        EXPECT_TRUE(type.makeAdapter()->equals(adapter)) << type.recordClass;
    }
    // A second registration of the same numbers is refused.
    EXPECT_THROW(registerRecordAdapters(registry), DbError);
}
