// Colours and system colours as red, green and blue.
#include <gtest/gtest.h>

#include "framework/colors.h"

namespace {

TEST(ColorTest, Col2RGB) {
  // Red sits in the lowest byte, so 0x00A6CAF0 reads back to front as F0, CA, A6.
  EXPECT_EQ(zetfw::Col2RGB(0x00A6CAF0), (zetfw::RgbBytes{0xF0, 0xCA, 0xA6}));
  EXPECT_EQ(zetfw::Col2RGB(static_cast<zetfw::TColor>(0xFF00000F)),
            (zetfw::RgbBytes{240, 240, 240}));  // button face
  EXPECT_EQ(zetfw::Col2RGB(static_cast<zetfw::TColor>(0xFF000005)),
            (zetfw::RgbBytes{255, 255, 255}));  // window
  // The top byte decides the reading: 0x02 still yields the three low bytes, while 0x03, or a
  // system index such as 0xFE, yields black.
  EXPECT_EQ(zetfw::Col2RGB(0x03123456), (zetfw::RgbBytes{0, 0, 0}));
  EXPECT_EQ(zetfw::Col2RGB(0x02123456), (zetfw::RgbBytes{0x56, 0x34, 0x12}));
  EXPECT_EQ(zetfw::Col2RGB(static_cast<zetfw::TColor>(0xFF0000FE)), (zetfw::RgbBytes{0, 0, 0}));
}

}  // namespace
