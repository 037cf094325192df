/*
 * Marks engine symbols exported while building the engine, imported for its users.
 */
#pragma once

#include <QtGlobal>

#if defined(MIVORA_ENGINE_BUILD)
#define MIVORA_ENGINE_EXPORT Q_DECL_EXPORT
#else
#define MIVORA_ENGINE_EXPORT Q_DECL_IMPORT
#endif
