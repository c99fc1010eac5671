// Pravex1Demo's program bank as its fuzz targets drive it: one bank of recognisable programs,
// put back before each load by copying its buffers, and the check that a load changed nothing.
#pragma once

#include <cstdint>
#include <cstring>

#include "tests/pravex/programs/BankFixture.h"

namespace pravexrig {

using namespace OSTDIG;

class Rig {
public:
    Rig() {
        bankfixture::FillRecognisable(template_);
        template_.SetCurrent(7);
    }
    // The bank as the template holds it.
    CProgramBank& fresh() {
        std::memcpy(&bank_.Bank(), &template_.Bank(), sizeof(BankBuffer));
        std::memcpy(&bank_.Reference(), &template_.Reference(), sizeof(BankBuffer));
        bank_.SetCurrent(template_.GetCurrent());
        return bank_;
    }
    // Nothing a load may change differs from the template: the records, the reference bank and
    // the current program.
    bool unchanged() {
        const auto* b = reinterpret_cast<const uint8_t*>(&bank_.Bank()) + sizeof(ChunkHeader);
        const auto* t = reinterpret_cast<const uint8_t*>(&template_.Bank()) + sizeof(ChunkHeader);
        return std::memcmp(b, t, sizeof(BankBuffer) - sizeof(ChunkHeader)) == 0 &&
               std::memcmp(&bank_.Reference(), &template_.Reference(), sizeof(BankBuffer)) == 0 &&
               bank_.GetCurrent() == template_.GetCurrent();
    }
    // Every program name is terminated inside its field.
    bool namesTerminated() const {
        for (int k = 0; k < kNumPrograms; ++k) {
            const CVstProgram& p = bank_.Program(k);
            if (strnlen(p.szName, sizeof p.szName) == sizeof p.szName) return false;
        }
        return true;
    }

private:
    CProgramBank template_;
    CProgramBank bank_;
};

}  // namespace pravexrig
