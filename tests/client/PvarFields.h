// The text fields of the project variables by name, in the order of the record, for the tests
// and their helper process.
#pragma once
#include "client/QuenPvar.h"
#include <QString>
#include <vector>

namespace pvartest {

struct TField {
    const char* Name;
    QString tProjectVar::*Member;
    int Offset; // of its slot in the record
};

inline const std::vector<TField>& CarriedTextFields()
{
    // Built once on first use and kept in record order. Slots are 256 bytes apart, a length byte
    // plus 255 bytes of text. Offsets 1537 and 4360 are absent from the list, and the record test
    // checks that those slots stay zero.
    static const std::vector<TField> fields = {
        { "PgmNameWoExe", &tProjectVar::PgmNameWoExe, 1 },
        { "SubSystemName", &tProjectVar::SubSystemName, 257 },
        { "UserId", &tProjectVar::UserId, 513 },
        { "AuthStr", &tProjectVar::AuthStr, 769 },
        { "UserFirstName", &tProjectVar::UserFirstName, 1025 },
        { "UserLastName", &tProjectVar::UserLastName, 1281 },
        { "DataPath", &tProjectVar::DataPath, 1793 },
        { "PassedString1", &tProjectVar::PassedString1, 2049 },
        { "QuenDateFormat", &tProjectVar::QuenDateFormat, 2312 },
        { "LunDataDirectory", &tProjectVar::LunDataDirectory, 2568 },
        { "LunCommonDataDirectory", &tProjectVar::LunCommonDataDirectory, 2824 },
        { "PostOfficeDataDirectory", &tProjectVar::PostOfficeDataDirectory, 3080 },
        { "InBoxDataDirectory", &tProjectVar::InBoxDataDirectory, 3336 },
        { "OutBoxDataDirectory", &tProjectVar::OutBoxDataDirectory, 3592 },
        { "SentItemsDataDirectory", &tProjectVar::SentItemsDataDirectory, 3848 },
        { "InboxErrorDataDirectory", &tProjectVar::InboxErrorDataDirectory, 4104 },
        { "CompanyName1", &tProjectVar::CompanyName1, 4616 },
        { "CompanyName2", &tProjectVar::CompanyName2, 4872 },
        { "Address1", &tProjectVar::Address1, 5128 },
        { "Address2", &tProjectVar::Address2, 5384 },
        { "Address3", &tProjectVar::Address3, 5640 },
        { "Address4", &tProjectVar::Address4, 5896 },
        { "Telephone1", &tProjectVar::Telephone1, 6152 },
        { "Fax1", &tProjectVar::Fax1, 6408 },
        { "Product", &tProjectVar::Product, 6664 },
        { "Version", &tProjectVar::Version, 6920 },
        { "UpdateNo", &tProjectVar::UpdateNo, 7176 },
    };
    // A reference to the static table, valid for the whole run.
    return fields;
}

// The slot of reserved text i (0 to 4).
inline int ReservedOffset(int i) { return 7432 + 256 * i; }

} // namespace pvartest
