// A year of a busy shop, for the benchmarks: by default 50,000 finished sales spread evenly over
// the year before `end`, rung up by five cashiers, each with one to four lines of a catalogue of
// 2,000 products and one tender (a second, by card, for every fifth), every fifth sold to one of 500
// customers; and 1,800 completed store and cashier cash-ups. Every run makes the same records,
// apart from the dates that follow `end`.
//
// A benchmark stores the parts it needs in its till's boxes, or puts the year into the stand-in
// back end's records as the till uploads them (putBusyShopYear).
#pragma once

#include <QDateTime>
#include <memory>
#include <vector>

namespace vantro {
struct Basket;
struct BasketLine;
struct CashUp;
struct Community;
struct Company;
struct Product;
struct Site;
struct Tender;
struct TenderType;
struct User;
} // namespace vantro

namespace vantro::test {

class BackendData;

struct BusyShopShape {
    int baskets = 50000;
    int cashUps = 1800;
    int cashiers = 5;
    int sites = 1; // the sales go to the sites in turn
    int products = 2000;
    int customers = 500;
    QDateTime end = QDateTime::currentDateTime();
};

struct BusyShopYear {
    QDateTime start;                                      // a year before the shape's end
    std::shared_ptr<Company> company;                     // "c-1", signed in
    std::vector<std::shared_ptr<Site>> sites;             // "s-1", "s-2", ...; the first signed in
    std::vector<std::shared_ptr<User>> cashiers;          // the first signed in
    std::vector<std::shared_ptr<TenderType>> tenderTypes; // Cash, Card, Account
    std::vector<std::shared_ptr<Product>> products;
    std::vector<std::shared_ptr<Community>> customers;
    std::vector<std::shared_ptr<Basket>> baskets; // status 3, oldest first
    std::vector<std::shared_ptr<BasketLine>> lines;
    std::vector<std::shared_ptr<Tender>> tenders;
    std::vector<std::shared_ptr<CashUp>> cashUps;
};

BusyShopYear makeBusyShopYear(const BusyShopShape &shape = {});

// Adds the year's records (all but the cash-ups) to the stand-in's collections as the back end
// holds what the till uploaded: the back end's keys, amounts as texts, dates as RFC 1123 texts.
void putBusyShopYear(BackendData &data, const BusyShopYear &year);

} // namespace vantro::test
