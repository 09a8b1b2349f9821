#pragma once

#include <gmock/gmock.h>

#include "imagestore/image_list.h"
#include "support/test_dib.h"

// An image list that notes which images it announces as changed.
class ListedImages : public CMultiImageTWAIN {
public:
    std::vector<int32_t> changed;

    void Add(GlobalBlock dib) { ASSERT_TRUE(AddImage({std::move(dib)})); }

    // With its pending edit, which stays pending.
    GlobalBlock Current(int32_t number) { return GetCurrentDibData(number)->Clone(); }

    void OnBitmapChanged(const BitmapChange& change) override {
        if (change.type == ImageChange::Changed) changed.push_back(change.numbers.at(0));
    }
};
