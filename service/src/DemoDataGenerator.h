#pragma once

#include "ServiceOptions.h"

#include <QString>
#include <QtGlobal>

// Fills an empty database with demo content: catalogue videos and articles on
// every platform and field of the vocabulary, their authors, and the demo
// users. Random but reproducible (fixed seed); dates are relative to "now".
class DemoDataGenerator
{
public:
    // Small for tests, full by default, large (a million videos) for load
    // measurements.
    using Size = ServiceOptions::DemoSize;

    // The one catalogue video larger than 4 GiB (on the B站 platform, dated in
    // 2019 and rarely played, so ordinary queries do not pick it).
    static constexpr qint64 kHugeVideoId = 900001;
    static constexpr qint64 kHugeVideoSize = 4831850553LL;

    // WeChat demo users: one without a phone number (for the phone binding
    // flow) and one with a phone number.
    static const char *const kWeixinNoPhone;
    static const char *const kWeixinWithPhone;
    static const char *const kWeixinPhone;

    struct Counts
    {
        int videos = 0;
        int articles = 0;
        int authors = 0;
        int users = 0;
    };

    static bool Generate(Size size, const QString &demoAccount, const QString &demoPassword, Counts &counts);
};
