#include "patch/output/TiltDesigner.h"
#include "patch/objects/MessageTags.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <vector>

namespace RNBO
{
namespace
{
// Stands for OUT's input biquads: records every coefficient it is sent.
struct CoefficientRecorder : TiltCoefficientTarget
{
    std::array<double, 5> c{};
    int writes = 0;
    MillisecondTime time = 0.0;

    void setInputCoefficient (int k, double value) noexcept override
    {
        c[static_cast<std::size_t> (k)] = value;
        ++writes;
    }
    MillisecondTime getCurrentTime() const override { return time; }
    void syncTime (MillisecondTime t) override { time = t; }
};

struct Designer
{
    CoefficientRecorder out;
    TiltDesigner tiltDesigner;

    explicit Designer (double rate)
    {
        tiltDesigner.setTarget (&out);
        tiltDesigner.initialize();
        tiltDesigner.prepareToProcess (rate, 64, false);
    }
    // The two start-up objects in the order they are scheduled: the designer's corners, then [75].
    void startUp()
    {
        tiltDesigner.onBangMessage (tags::startupbang, tagHash ("OUT/p_obj-74/p_obj-29/loadbang_obj-3"), 0.0);
        tiltDesigner.onBangMessage (tags::startupbang, tagHash ("OUT/p_obj-74/loadmess_obj-17"), 0.0);
    }
    void style (std::initializer_list<double> values) { tiltDesigner.receiveStyleList (list (values)); }

    // Level in dB of the designed filter at f Hz (OUT's biquad: b1 and b2 feed back with a minus sign).
    double levelDb (double f, double rate) const
    {
        const auto z1 = std::polar (1.0, -2.0 * 3.141592653589793 * f / rate);
        const auto& c = out.c;
        const auto h = (c[0] + c[1] * z1 + c[2] * z1 * z1) / (1.0 + c[3] * z1 + c[4] * z1 * z1);
        return 20.0 * std::log10 (std::abs (h));
    }
};

void expectCoefficients (const std::array<double, 5>& actual, const std::array<double, 5>& expected)
{
    for (std::size_t k = 0; k < 5; ++k)
        EXPECT_NEAR (actual[k], expected[k], 1e-15) << "coefficient " << k;
}

TEST (TiltDesigner, StartUpDesignsMinus3Minus6Minus9DbAt44100)
{
    Designer d (44100.0);
    EXPECT_EQ (d.out.writes, 0) << "nothing is designed before the start-up list";
    d.startUp();
    EXPECT_EQ (d.out.writes, 5);
    expectCoefficients (d.out.c, {0.36531574930369992, -0.65836505537998435, 0.295417521437498,
                                  -1.8571895069439934, 0.86053470005545973});
    EXPECT_NEAR (d.levelDb (0.0, 44100.0), -3.0, 1e-9);
    EXPECT_NEAR (d.levelDb (22050.0, 44100.0), -9.0, 1e-9);
    EXPECT_NEAR (d.levelDb (500.0, 44100.0), -6.0, 0.6); // between the corners
}

TEST (TiltDesigner, StyleValueZeroTakesTheScalePathToAFlatterDesign)
{
    Designer d (44100.0);
    d.startUp();
    d.style ({0.0});
    expectCoefficients (d.out.c, {0.42380178381234729, -0.77603616874343839, 0.35422603447439177,
                                  -1.8324457488019594, 0.83707118740952802});
    EXPECT_NEAR (d.levelDb (0.0, 44100.0), -7.3188, 1e-9);
    EXPECT_NEAR (d.levelDb (22050.0, 44100.0), -7.4628, 1e-9);
}

// Values outside the bounds skip the scale: a = v + 24.4. The overall level is -3 - 0.057 a dB; the low
// band lies 0.12 a below it and the high band 0.12 a - 6 above it, so a = 25 (v = 0.6) is flat.
TEST (TiltDesigner, ValuesOutsideTheBoundsTiltAroundAFlatPoint)
{
    struct Case
    {
        double v;
        double lowDb, highDb;
    };
    for (const Case c :
         {Case{0.6, -7.425, -7.425}, Case{10.0, -3.0 - 1.9608 - 4.128, -3.0 - 1.9608 + 4.128 - 6.0},
          Case{27.5, -3.0 - 2.9583 - 6.228, -3.0 - 2.9583 + 6.228 - 6.0}})
    {
        Designer d (44100.0);
        d.startUp();
        d.style ({c.v});
        EXPECT_NEAR (d.levelDb (0.0, 44100.0), c.lowDb, 1e-9) << c.v;
        EXPECT_NEAR (d.levelDb (22050.0, 44100.0), c.highDb, 1e-9) << c.v;
    }
}

TEST (TiltDesigner, BoundsFromTheStyleListChooseThePath)
{
    Designer d (44100.0);
    d.startUp();
    // Bounds 0 to 50 put 40 on the scale path: 0.75 x 40 = 30, a = 54.4.
    d.style ({40.0, 0.0, 50.0});
    EXPECT_NEAR (d.levelDb (0.0, 44100.0), -3.0 - 0.057 * 54.4 - 0.12 * 54.4, 1e-9);
    // A NaN is never within bounds: the value path, whose levels are then NaN, is still taken.
    const int before = d.out.writes;
    d.style ({std::nan ("")});
    EXPECT_GT (d.out.writes, before);
}

TEST (TiltDesigner, ANewRateRedesignsTheLastBandList)
{
    Designer d (44100.0);
    d.startUp();
    const auto at44 = d.out.c;
    d.tiltDesigner.prepareToProcess (48000.0, 64, false);
    EXPECT_NE (d.out.c[3], at44[3]);
    Designer fresh (48000.0); // the same design as one started at the new rate
    fresh.startUp();
    EXPECT_EQ (d.out.c, fresh.out.c);
    EXPECT_NEAR (d.levelDb (0.0, 48000.0), -3.0, 1e-9);
    EXPECT_NEAR (d.levelDb (24000.0, 48000.0), -9.0, 1e-9);
}

} // namespace
} // namespace RNBO
