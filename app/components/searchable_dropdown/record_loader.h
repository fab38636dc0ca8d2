// The loaders that screens hand to record dropdowns: asynchronous, no arguments, delivering the
// items to offer in the order to show them.
#pragma once

#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>
#include <vector>

namespace vantro {

template <class T> using RecordItemsLoader = std::function<QCoro::Task<std::vector<T>>()>;
template <class R> using RecordLoader = RecordItemsLoader<std::shared_ptr<R>>;

} // namespace vantro
