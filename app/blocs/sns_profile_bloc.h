// Holds the box of notification profiles; nothing on the till writes it (signing into another
// company clears it through this handle).
#pragma once

#include "blocs/bloc.h"
#include "models/sns_profile.h"

namespace vantro {

class SNSProfileBloc : public Bloc {
    Q_OBJECT
public:
    explicit SNSProfileBloc(const StoreServices &services);

    db::Box<SNSProfile> snsProfileBox() const { return m_snsProfileBox; }

private:
    db::Box<SNSProfile> m_snsProfileBox;
};

} // namespace vantro
