/*
 * Holds one constant table that mixes headings and permission rows, and hands it out as a
 * read-only view. Order carries the structure: no entry names its group, so a row belongs to the
 * nearest heading above it. The permissions editor walks the table once, turns headings into
 * labels and rows into check boxes, and later finds a row's permission record by comparing the
 * row's text with the record's name. The text is therefore a key as well as a caption: a change of
 * case, spacing or wording hides the row unless a record carries the same new name.
 */
#include "settings/users/permission_groups.h"

namespace vantro {

namespace permission_groups_detail {

using Kind = PermissionEntry::Kind;

// clang-format off
constexpr PermissionEntry kEntries[] = {
    {Kind::group, "GENERAL"},
    {Kind::row, "Manager Actions", "Use their PIN to authorise sensitive actions"},
    {Kind::row, "Receive Admin Emails", "Such as Cash Up Warnings, Low Stock Warnings, etc."},
    {Kind::row, "Allow Open Cash Drawer",
     "Allow opening the cash drawer without a sale or cash up (If cash drawer is connected)"},
    {Kind::row, "Allow Store Switching"},
    {Kind::row, "Require Manager PIN",
     "Require the manager PIN to perform sensitive actions: \n"
     "- Refunding or voiding sales \n"
     "- Reprinting kitchen orders \n"
     "- Generating pro-forma invoices, delivery notes, and quotes \n"
     "- Completing account payments or petty cash transactions \n"
     "- Changing the quantity, discount, or unit price of an item \n"
     "- Changing the sale discount \n"
     "- Deleting sale items and deleting sales \n"
     "- Deleting incoming stock transfers"},

    {Kind::group, "TILL"},
    {Kind::row, "Allow Sale"},
    {Kind::row, "Allow Customer Payment Transactions"},
    {Kind::row, "Allow Petty Cash Transactions"},
    {Kind::row, "Allow Basket Discount in Till", "Apply basket discounts to the overall sale"},
    {Kind::row, "Allow Item Discount in Till", "Apply item discounts to items"},
    {Kind::row, "Allow Unit Price Change", "Change the selling price of an item"},
    {Kind::row, "Allow Delete Sale in Till", "Discard the entire sale before it is processed"},
    {Kind::row, "Allow Delete Sale Item in Till", "Discard a specific item from the sale before it is processed"},
    {Kind::row, "Allow Change Quantity in Till", "Change the quantity of an item"},
    {Kind::row, "Allow All Stored Sales"},
    {Kind::row, "Allow Add Customer to Sale", "Add or remove a customer from a sale"},
    {Kind::row, "Allow Sales History"},
    {Kind::row, "Allow Reprint", "Reprint tax invoices"},

    {Kind::group, "CASH UP"},
    {Kind::row, "Allow Cash Up Management", "Access and view past cash ups"},

    {Kind::group, "INVENTORY"},
    {Kind::row, "Allow Products", "Access Products page to view, add, edit, and delete products"},
    {Kind::row, "Allow Add Products"},
    {Kind::row, "Allow Edit or Delete Products"},
    {Kind::row, "Allow Product Import and Export"},
    {Kind::row, "Allow Add Categories"},
    {Kind::row, "Allow Edit or Delete Categories"},
    {Kind::row, "Allow Add Brands"},
    {Kind::row, "Allow Edit or Delete Brands"},
    {Kind::row, "Allow Add Promotions"},
    {Kind::row, "Allow Edit or Delete Promotions"},
    {Kind::row, "Allow Stock Takes"},
    {Kind::row, "Allow Viewing Past Stock Takes"},

    {Kind::group, "SUPPLIERS"},
    {Kind::row, "Allow Supplier Management", "Access Suppliers tab"},
    {Kind::row, "Allow Add Suppliers"},
    {Kind::row, "Allow Edit or Delete Suppliers"},
    {Kind::row, "Allow Supplier Import and Export"},
    {Kind::row, "Allow Stock Orders", "Access Stock Orders page to add, edit, and delete stock orders"},
    {Kind::row, "Allow Stock Received", "Access Stock Received page to add, edit, and delete stock received"},
    {Kind::row, "Allow Stock Returns", "Access Stock Returns page to add, edit, and delete stock returns"},
    {Kind::row, "Allow Stock Transfers", "Access Stock Transfers page to add, edit, and delete stock transfers"},
    {Kind::row, "Allow Transfer Cost Change", "Adjust the cost price within a stock transfer between stores"},

    {Kind::group, "REPORTS"},
    {Kind::row, "Allow Reports", "Access Reports tab"},
    {Kind::subGroup, "Sales Reports"},
    {Kind::row, "Sales Summary Report"},
    {Kind::row, "Sales Detailed Summary Report"},
    {Kind::row, "Sales Daily Summary Report"},
    {Kind::row, "Sales Per Customer Report"},
    {Kind::row, "Sales Audit Report"},
    {Kind::subGroup, "Stock Reports"},
    {Kind::row, "In Stock Report"},
    {Kind::row, "Low Stock Report"},
    {Kind::subGroup, "Movement Reports"},
    {Kind::row, "Movement Summary Report"},
    {Kind::row, "Supplier Summary Report"},
    {Kind::row, "Movement Audit Report"},
    {Kind::subGroup, "Top Sell Reports"},
    {Kind::row, "Top Products Report"},
    {Kind::row, "Top Customers Report"},
    {Kind::subGroup, "Customer Reports"},
    {Kind::row, "Customer Balances Report"},
    {Kind::row, "Customer Statements Report"},
    {Kind::row, "Customer Purchase Summary Report"},
    {Kind::row, "Customer Purchase Detailed Report"},

    {Kind::group, "SETTINGS"},
    {Kind::row, "Allow General Settings", "Access General Settings page"},
    {Kind::row, "Allow Users", "Access Users page to add, edit, and delete users"},
    {Kind::row, "Allow Customers", "Access Customers page to add, edit, and delete customers"},
    {Kind::row, "Allow Add Customers"},
    {Kind::row, "Allow Edit or Delete Customers"},
    {Kind::row, "Allow Customer Import and Export"},
    {Kind::row, "Allow Locations", "Access Locations page to add, edit, and delete locations"},
};
// clang-format on

} // namespace permission_groups_detail

// The result is a view, not a copy. The table has static storage, so the span and the text
// pointers inside it stay valid for the whole run, and a caller neither frees nor keeps anything.
// The span takes its length from the array, so a new entry reaches callers without a count to
// update. The description is null for headings and for rows given without one, so it has to be
// tested before it is turned into a string.
std::span<const PermissionEntry> permissionEntries() {
    // Walking from the start, the group "CASH UP" is followed by the row "Allow Cash Up
    // Management" and then by the group "INVENTORY", so that heading gets exactly one check box.
    // Moving the row below "INVENTORY" would list it there, with no other change needed.
    return permission_groups_detail::kEntries;
}

} // namespace vantro
