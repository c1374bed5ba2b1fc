// DG_IMAGE: the image table.
#include "twain/Condition.h"
#include "twain/DataSource.h"
#include "twain/EntryPoint.h"

namespace {

template <typename T>
T* DataAs(const Triplet& t)
{
    return static_cast<T*>(t.pData);
}

}  // namespace

TW_UINT16 DispatchImage(const Triplet& t)
{
    switch (t.DAT) {
    case DAT_IMAGEINFO:
    case DAT_IMAGELAYOUT:
    case DAT_IMAGEMEMXFER:
    case DAT_IMAGENATIVEXFER:
    case DAT_IMAGEFILEXFER:
    case DAT_PALETTE8: break;
    default:
        // DAT_CIECOLOR, DAT_GRAYRESPONSE, DAT_RGBRESPONSE, DAT_JPEGCOMPRESSION and the rest.
        return FailWithCondition(TWCC_BADPROTOCOL);
    }

    CDataSource* pSession = CheckedSession(t);
    if (pSession == nullptr)
        return FailWithCondition(TWCC_BADPROTOCOL);
    switch (t.DAT) {
    case DAT_IMAGEFILEXFER: return pSession->OnImageFileXfer(t.MSG);  // carries no data
    case DAT_PALETTE8: return pSession->OnPalette8(t.MSG, DataAs<TW_PALETTE8>(t));
    default: break;
    }
    if (t.pData == nullptr)
        return FailWithCondition(TWCC_BADVALUE);
    switch (t.DAT) {
    case DAT_IMAGEINFO: return pSession->OnImageInfo(t.MSG, *DataAs<TW_IMAGEINFO>(t));
    case DAT_IMAGELAYOUT: return pSession->OnImageLayout(t.MSG, *DataAs<TW_IMAGELAYOUT>(t));
    case DAT_IMAGEMEMXFER: return pSession->OnImageMemXfer(t.MSG, *DataAs<TW_IMAGEMEMXFER>(t));
    default: return pSession->OnImageNativeXfer(t.MSG, *DataAs<TW_HANDLE>(t));
    }
}
