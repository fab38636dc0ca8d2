// The records' compact optional fields: a text that may be none, in the room of one QString, whose
// empty text is never taken for none, from the type itself through the back end's JSON to the box.
#include "models/optional_text.h"
#include "models/product.h"

#include <QHash>
#include <gtest/gtest.h>

using namespace vantro;

namespace {

// A text as each way of giving one leaves it: none, or there with this text.
struct TextCase {
    const char *name;
    OptionalText text;
    bool there;
    const char *expected;
};

} // namespace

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
        const std::optional<QString> plain = c.text;
        EXPECT_EQ(plain.has_value(), c.there);
        EXPECT_EQ(OptionalText(plain), c.text);
        if (!c.there) {
            EXPECT_THROW((void)c.text.value(), std::bad_optional_access);
            EXPECT_EQ(c.text.value_or(QStringLiteral("none")), QStringLiteral("none"));
            continue;
        }
        EXPECT_EQ(*c.text, QString::fromUtf8(c.expected));
        EXPECT_EQ(c.text->size(), QString::fromUtf8(c.expected).size());
        EXPECT_EQ(c.text.value(), QString::fromUtf8(c.expected));
        EXPECT_EQ(c.text.value_or(QStringLiteral("none")), QString::fromUtf8(c.expected));
        EXPECT_TRUE(c.text == QString::fromUtf8(c.expected));
        const OptionalText copy = c.text;
        EXPECT_TRUE(copy.has_value());
        EXPECT_EQ(copy, c.text);
    }
    static_assert(sizeof(OptionalText) == sizeof(QString));
}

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
    EXPECT_FALSE(none < none);

    QHash<OptionalText, int> seen;
    seen.insert(none, 1);
    seen.insert(empty, 2);
    seen.insert(text, 3);
    EXPECT_EQ(seen.size(), 3);
    EXPECT_EQ(seen.value(OptionalText(QStringLiteral(""))), 2);
}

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
    OptionalText to = std::move(from);
    EXPECT_TRUE(to.has_value());
    OptionalText other;
    other.swap(to);
    EXPECT_TRUE(other.has_value());
    EXPECT_FALSE(to.has_value());
}

// The back end's null and a missing key give none, which toJson writes as null; its "" stays "",
// and the box file keeps the three as the JSON had them.
TEST(OptionalText, JsonNullEmptyAndMissingTextsRoundTripThroughTheBox) {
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
    registry.registerAdapter(std::make_shared<ProductAdapter>());
    db::BinaryWriter writer(registry);
    writer.write(db::RecordPtr(product));
    const QByteArray bytes = writer.takeBytes();
    db::BinaryReader reader(registry, bytes.constData(), bytes.size());
    const auto back = std::dynamic_pointer_cast<Product>(reader.read().as<db::RecordPtr>());
    ASSERT_TRUE(back);
    EXPECT_TRUE(sameFields(*back, *product));
    EXPECT_TRUE(back->name.has_value());
    EXPECT_FALSE(back->sku.has_value());
    EXPECT_EQ(back->toJson(), written);
    db::BinaryWriter again(registry);
    again.write(db::RecordPtr(back));
    EXPECT_EQ(again.takeBytes(), bytes);
}
