// The addresses and numbers that belong to a deployment rather than to the program: the maker's
// web site (terms and privacy pages), the support desk's mailbox and telephone, the help portal's
// article collections, the remote-support tool's download page and the hosted web till. They are kept in this one table
// so that a deployment changes them in one place.
#pragma once

#include <QString>

namespace vantro {

class ToastPresenter;
class UrlOpener;

struct DeploymentLinks {
    QString makerWebSite;        // no trailing "/"
    QString supportMailbox;      // a bare address
    QString supportPhoneLocal;   // as shown
    QString supportPhoneDialled; // international form, as dialled
    QString remoteSupportDownload;
    QString helpGettingStarted;
    QString helpTillAndSales;
    QString helpCashUps;
    QString helpProductsAndInventory;
    QString helpSuppliersAndOrders;
    QString helpReports;
    QString legacyReports; // the hosted web till, whose reports the reports home offers

    QString termsAddress() const { return makerWebSite + QStringLiteral("/terms-and-conditions/"); }
    QString privacyAddress() const { return makerWebSite + QStringLiteral("/privacy-policy/"); }
    QString mailLink() const { return QStringLiteral("mailto:") + supportMailbox; }
    QString phoneLink() const { return QStringLiteral("tel:") + supportPhoneDialled; }
};

const DeploymentLinks &deploymentLinks();

// Hands the address to the URL launcher (none: it fails). A launcher that reports failure or
// throws is logged ("Could not launch <address>") and, when `warn`, told with a warning toast; the
// caller's flow never sees an error. The opener and the toasts must outlive the launch.
void launchLink(UrlOpener *opener, ToastPresenter &toasts, const QString &address, bool warn);

} // namespace vantro
