// Precompiled headers of the App and the test programs: heavy, stable headers only.
#pragma once
#ifdef __cplusplus
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>
#include <vector>
// Last: the JSON type with the declarations that keep its code out of every source.
#include "platform/json.h"
#endif
