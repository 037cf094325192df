/*
 * Base hooks: onInit queues onReady through the registry, and the flags set here keep a queued
 * ready from running late.
 */
#include "controller.h"

#include "controller_registry.h"

Controller::Controller(QObject* parent) : QObject(parent) {}

Controller::~Controller() = default;

void Controller::onInit()
{
    ControllerRegistry::instance().scheduleReady(this);
}

void Controller::onReady()
{
    readyRun_ = true;
    emit ready();
}

void Controller::refresh() {}

void Controller::onClose()
{
    closed_ = true;
}
