#pragma once

#include "controller.h"

// An empty controller, registered for completeness of the registry.
class NotFoundController : public Controller {
    Q_OBJECT
public:
    NotFoundController() = default;
};
