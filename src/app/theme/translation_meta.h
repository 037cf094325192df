#pragma once

#include <QHash>
#include <QString>

// The translation table of the root application: locale name to text key to text.
struct TranslationMeta {
    static const QHash<QString, QHash<QString, QString>>& keys()
    {
        static const QHash<QString, QHash<QString, QString>> table{
            {QStringLiteral("en_US"), {{QStringLiteral("hello"), QStringLiteral("Hello")}}},
            {QStringLiteral("hi_IN"), {{QStringLiteral("hello"), QStringLiteral("नमस्कार")}}},
        };
        return table;
    }
};
