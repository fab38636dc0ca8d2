// The records' compact optional fields: a text that may be none, in the room of one QString, whose
// empty text is never taken for none, from the type itself through the back end's JSON to the box;
// and a number that may be none, in the room of the number.
#include "models/optional_number.h"
#include "models/optional_text.h"
#include "models/product.h"

#include <QHash>
#include <bit>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace vantro;

namespace {

// A text as each way of giving one leaves it: none, or there with this text.
struct TextCase {
    const char *name;
    OptionalText text;
    // Kept apart from the expected text, because none and a present empty text both have "" there.
    bool there;
    const char *expected;
};

} // namespace

// Only nullopt and an empty std::optional make none. A null QString is a present empty text, even
// though Qt calls it null, and so is the result of emplace without arguments.
TEST(OptionalText, NoneAndTheEmptyTextAreTwoValues) {
    const TextCase cases[] = {
        {"made empty", OptionalText(), false, ""},
        {"std::nullopt", OptionalText(std::nullopt), false, ""},
        {"a std::optional holding none", OptionalText(std::optional<QString>()), false, ""},
        {"the null QString", OptionalText(QString()), true, ""},
        {"a std::optional holding the null QString", OptionalText(std::optional<QString>(QString())), true, ""},
        {"an empty literal", OptionalText(QStringLiteral("")), true, ""},
        {"an empty QLatin1String", OptionalText(QLatin1String("")), true, ""},
        {"a text", OptionalText(QStringLiteral("Zoë")), true, "Zoë"},
        {"emplaced with nothing", [] { OptionalText t; t.emplace(); return t; }(), true, ""},
    };
    for (const TextCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.text.has_value(), c.there);
        EXPECT_EQ(bool(c.text), c.there);
        EXPECT_EQ(c.text == std::nullopt, !c.there);
        // Going to std::optional and back must lose neither presence nor text, so code that uses
        // the plain optional can be mixed with this type.
        const std::optional<QString> plain = c.text;
        EXPECT_EQ(plain.has_value(), c.there);
        EXPECT_EQ(OptionalText(plain), c.text);
        // Checked access to none throws the standard library's own error, and value_or gives the
        // fallback. The loop then moves on, as the checks further down dereference the text.
        if (!c.there) {
            EXPECT_THROW((void)c.text.value(), std::bad_optional_access);
            EXPECT_EQ(c.text.value_or(QStringLiteral("none")), QStringLiteral("none"));
            continue;
        }
        EXPECT_EQ(*c.text, QString::fromUtf8(c.expected));
        EXPECT_EQ(c.text->size(), QString::fromUtf8(c.expected).size());
        EXPECT_EQ(c.text.value(), QString::fromUtf8(c.expected));
        // For the present empty texts this must give "" and not the fallback, which is where
        // mixing up empty and none would show.
        EXPECT_EQ(c.text.value_or(QStringLiteral("none")), QString::fromUtf8(c.expected));
        EXPECT_TRUE(c.text == QString::fromUtf8(c.expected));
        // Copying goes through a separate path from construction, so a present empty text is
        // checked to be still present in the copy.
        const OptionalText copy = c.text;
        EXPECT_TRUE(copy.has_value());
        EXPECT_EQ(copy, c.text);
    }
    // Checked at compile time: a separate flag beside the QString would make the type larger, so
    // none has to be told apart within the QString's own room.
    static_assert(sizeof(OptionalText) == sizeof(QString));
}

// The type compares directly with QString, QLatin1String and std::optional<QString>. Against a
// plain QString, none is unequal even to the null one, while a present empty text equals it.
TEST(OptionalText, ComparesAndHashesAsAnOptionalText) {
    const OptionalText none;
    const OptionalText empty = QString();
    const OptionalText text = QStringLiteral("a");
    EXPECT_NE(none, empty);
    EXPECT_NE(empty, text);
    EXPECT_EQ(empty, OptionalText(QStringLiteral("")));
    EXPECT_FALSE(none == QString());
    EXPECT_TRUE(empty == QString());
    EXPECT_TRUE(text == QLatin1String("a"));
    EXPECT_TRUE(text != QLatin1String("b"));
    EXPECT_TRUE(text == std::optional<QString>(QStringLiteral("a")));
    EXPECT_FALSE(none == std::optional<QString>(QString()));
    EXPECT_TRUE(none == std::optional<QString>());
    // None first, then by text.
    EXPECT_TRUE(none < empty);
    EXPECT_TRUE(empty < text);
    EXPECT_FALSE(text < none);
    // A value must not sort before itself, or ordered containers and std::sort would misbehave.
    EXPECT_FALSE(none < none);

    // None and the empty text must be separate keys, so three inserts leave three entries.
    QHash<OptionalText, int> seen;
    seen.insert(none, 1);
    seen.insert(empty, 2);
    seen.insert(text, 3);
    EXPECT_EQ(seen.size(), 3);
    // The key went in as a null QString and is looked up as an empty literal. The two compare
    // equal, so they must also hash alike; otherwise the lookup would miss and give 0.
    EXPECT_EQ(seen.value(OptionalText(QStringLiteral(""))), 2);
}

// One object is switched back and forth between none and present, through nullopt, reset and both
// kinds of optional, so presence left over from an earlier step would show.
TEST(OptionalText, AssignmentsAndResetsKeepTheTwoApart) {
    OptionalText field = QStringLiteral("kept");
    field = std::nullopt;
    EXPECT_FALSE(field.has_value());
    field = QString();
    EXPECT_TRUE(field.has_value());
    EXPECT_TRUE(field->isEmpty());
    field.reset();
    EXPECT_FALSE(field.has_value());
    field = std::optional<QString>(QStringLiteral("x"));
    EXPECT_EQ(*field, QStringLiteral("x"));
    field = std::optional<QString>();
    EXPECT_FALSE(field.has_value());

    OptionalText from = QString();
    // The moved text is empty but present, the value most easily mistaken for none. The source is
    // not looked at after the move.
    OptionalText to = std::move(from);
    EXPECT_TRUE(to.has_value());
    OptionalText other;
    // One side is none and the other an empty text, so only presence can show that the swap took
    // place.
    other.swap(to);
    EXPECT_TRUE(other.has_value());
    EXPECT_FALSE(to.has_value());
}

// The back end's null and a missing key give none, which toJson writes as null; its "" stays "",
// and the box file keeps the three as the JSON had them.
TEST(OptionalText, JsonNullEmptyAndMissingTextsRoundTripThroughTheBox) {
    // The four texts cover the cases: name is empty, sku is null, unit is missing, and description
    // is a single space, which must not be trimmed to an empty text.
    const auto product = Product::fromJson(Json::parse(R"({"guid": "p-1", "name": "", "sku": null,
                                                           "description": " "})"));
    ASSERT_TRUE(product);
    EXPECT_TRUE(product->name.has_value());
    EXPECT_TRUE(product->name->isEmpty());
    EXPECT_FALSE(product->sku.has_value());
    EXPECT_FALSE(product->unit.has_value());
    const Json written = product->toJson();
    EXPECT_EQ(written["name"], Json(""));
    EXPECT_EQ(written["sku"], Json(nullptr));
    EXPECT_EQ(written["unit"], Json(nullptr));
    EXPECT_EQ(written["description"], Json(" "));

    db::TypeRegistry registry;
    // The writer and the reader use the same registry, and the adapter is registered before either
    // handles a record.
    registry.registerAdapter(std::make_shared<ProductAdapter>());
    db::BinaryWriter writer(registry);
    writer.write(db::RecordPtr(product));
    const QByteArray bytes = writer.takeBytes();
    // The reader gets a raw pointer and a size, so the bytes stay in a named variable while it
    // reads.
    db::BinaryReader reader(registry, bytes.constData(), bytes.size());
    // The cast gives a null pointer if the record is of another kind, and the ASSERT stops the
    // test before it is dereferenced.
    const auto back = std::dynamic_pointer_cast<Product>(reader.read().as<db::RecordPtr>());
    ASSERT_TRUE(back);
    EXPECT_TRUE(sameFields(*back, *product));
    EXPECT_TRUE(back->name.has_value());
    EXPECT_FALSE(back->sku.has_value());
    EXPECT_EQ(back->toJson(), written);
    // Writing the record that was read must give the same bytes, so a load and save without
    // changes leaves the stored form as it was.
    db::BinaryWriter again(registry);
    again.write(db::RecordPtr(back));
    EXPECT_EQ(again.takeBytes(), bytes);
}

// Zero, negative numbers, infinity and NaN are all values; none must not be confused with any of
// them. The lowest qint64 is left out of the loop and starts at lowest + 1, because it is the one
// number that none takes.
TEST(OptionalNumber, NoneZeroAndEveryOtherNumberAreValues) {
    constexpr qint64 lowest = std::numeric_limits<qint64>::min();
    constexpr qint64 highest = std::numeric_limits<qint64>::max();
    for (const qint64 number : {qint64(0), qint64(-1), qint64(4242), lowest + 1, highest}) {
        SCOPED_TRACE(number);
        const OptionalInteger field = number;
        EXPECT_TRUE(field.has_value());
        EXPECT_EQ(*field, number);
        EXPECT_TRUE(field == number);
        EXPECT_EQ(std::optional<qint64>(field), std::optional<qint64>(number));
        EXPECT_EQ(OptionalInteger(std::optional<qint64>(number)), field);
        EXPECT_EQ(field.value_or(7), number);
    }
    for (const double number : {0.0, -0.0, 12.375, -1e300, std::numeric_limits<double>::infinity(),
                                std::numeric_limits<double>::denorm_min()}) {
        SCOPED_TRACE(number);
        const OptionalReal field = number;
        EXPECT_TRUE(field.has_value());
        // Bits are compared because -0.0 == 0.0 holds, and a lost sign would otherwise go unseen.
        EXPECT_EQ(std::bit_cast<quint64>(*field), std::bit_cast<quint64>(number));
        EXPECT_EQ(field.value(), number);
    }
    // NaN stays out of the loop because it is unequal to itself, so the value comparison there
    // could not pass.
    EXPECT_TRUE(std::isnan(*OptionalReal(std::numeric_limits<double>::quiet_NaN())));

    OptionalInteger none;
    EXPECT_FALSE(none.has_value());
    EXPECT_FALSE(bool(none));
    // None is unequal to zero, so a test for 0 can't stand in for a test of presence.
    EXPECT_FALSE(none == 0);
    EXPECT_TRUE(none == std::nullopt);
    EXPECT_FALSE(std::optional<qint64>(none).has_value());
    EXPECT_EQ(none.value_or(7), 7);
    EXPECT_THROW((void)none.value(), std::bad_optional_access);
    EXPECT_NE(none, OptionalInteger(0));
    EXPECT_FALSE(OptionalReal(std::optional<double>()).has_value());
    EXPECT_EQ(OptionalReal().value_or(2), 2.0);

    OptionalReal field = 1.5;
    field = std::nullopt;
    EXPECT_FALSE(field.has_value());
    // Assigning 0 to a field that was none must make it present with the value zero, not leave it
    // none.
    field = 0;
    EXPECT_TRUE(field == 0.0);
    field.reset();
    EXPECT_EQ(field, OptionalReal());
    field.emplace(3.0);
    EXPECT_EQ(field, std::optional<double>(3.0));
    // As with the text type, there is no room for a flag, so none has to be one of the number's
    // own bit patterns.
    static_assert(sizeof(OptionalInteger) == sizeof(qint64) && sizeof(OptionalReal) == sizeof(double));
}

// None takes one value of the number: the lowest whole number (a saturated one) is the one above
// it, which the box file writes as the same real, and a real of none's own bits a plain NaN.
TEST(OptionalNumber, TheValueNoneTakesIsItsNeighbour) {
    constexpr qint64 lowest = std::numeric_limits<qint64>::min();
    // Storing the lowest number must not turn the field into none, so it is moved up by one:
    // -9223372036854775808 is held as -9223372036854775807.
    const OptionalInteger saturated = lowest;
    ASSERT_TRUE(saturated.has_value());
    EXPECT_EQ(*saturated, lowest + 1);
    // Doubles of this size lie 1024 apart, so both numbers convert to the same real, minus 2 to
    // the 63rd.
    EXPECT_EQ(double(*saturated), double(lowest));

    // The bit pattern that stands for none in a real field. Its exponent bits are all ones and its
    // fraction isn't zero, so it is a NaN; given as a number, it must still come out as a present
    // NaN.
    const double noneBits = std::bit_cast<double>(quint64(0x7ff4'0f1e'1d00'0000ULL));
    const OptionalReal odd = noneBits;
    ASSERT_TRUE(odd.has_value());
    EXPECT_TRUE(std::isnan(*odd));

    db::TypeRegistry registry;
    registry.registerAdapter(std::make_shared<ProductAdapter>());
    // Each call copies the product into a shared pointer, which the writer needs, and uses a new
    // writer, so two results can be compared byte for byte.
    const auto written = [&registry](const Product &product) {
        db::BinaryWriter writer(registry);
        writer.write(db::RecordPtr(std::make_shared<Product>(product)));
        return writer.takeBytes();
    };
    Product product;
    // The two set fields are the hard cases, the number that gets moved and a present zero;
    // favourite and qty stay unset to show that none survives beside them.
    product.id = lowest;
    product.type = 0;
    const QByteArray bytes = written(product);
    db::BinaryReader reader(registry, bytes.constData(), bytes.size());
    const auto back = std::dynamic_pointer_cast<Product>(reader.read().as<db::RecordPtr>());
    ASSERT_TRUE(back);
    // The expected side goes through the same constructor and is moved up in the same way, so both
    // sides hold lowest + 1.
    EXPECT_EQ(back->id, OptionalInteger(lowest));
    EXPECT_EQ(back->type, OptionalInteger(0));
    EXPECT_FALSE(back->favourite.has_value());
    EXPECT_FALSE(back->qty.has_value());
    // Equal bytes show that the move by one doesn't add up over repeated reading and writing.
    EXPECT_EQ(written(*back), bytes);
}
