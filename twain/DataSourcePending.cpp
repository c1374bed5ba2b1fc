// Session handlers whose behaviour is still to come: each refuses its triplet with
// TWCC_BADPROTOCOL, so that an application sees a clean failure meanwhile.
#include "twain/Condition.h"
#include "twain/DataSource.h"

TW_UINT16 CDataSource::OnUserInterface(TW_UINT16, TW_USERINTERFACE&)
{
    return FailWithCondition(TWCC_BADPROTOCOL);
}

TW_UINT16 CDataSource::OnPendingXfer(TW_UINT16, TW_PENDINGXFERS&)
{
    return FailWithCondition(TWCC_BADPROTOCOL);
}

TW_UINT16 CDataSource::OnImageInfo(TW_UINT16, TW_IMAGEINFO&)
{
    return FailWithCondition(TWCC_BADPROTOCOL);
}

TW_UINT16 CDataSource::OnImageLayout(TW_UINT16, TW_IMAGELAYOUT&)
{
    return FailWithCondition(TWCC_BADPROTOCOL);
}

TW_UINT16 CDataSource::OnImageMemXfer(TW_UINT16, TW_IMAGEMEMXFER&)
{
    return FailWithCondition(TWCC_BADPROTOCOL);
}

TW_UINT16 CDataSource::OnImageNativeXfer(TW_UINT16, TW_HANDLE&)
{
    return FailWithCondition(TWCC_BADPROTOCOL);
}

TW_UINT16 CDataSource::OnImageFileXfer(TW_UINT16)
{
    return FailWithCondition(TWCC_BADPROTOCOL);
}

TW_UINT16 CDataSource::OnSetupMemXfer(TW_UINT16, TW_SETUPMEMXFER&)
{
    return FailWithCondition(TWCC_BADPROTOCOL);
}

TW_UINT16 CDataSource::OnSetupFileXfer(TW_UINT16, TW_SETUPFILEXFER&)
{
    return FailWithCondition(TWCC_BADPROTOCOL);
}

TW_UINT16 CDataSource::OnXferGroup(TW_UINT16, TW_UINT32&)
{
    return FailWithCondition(TWCC_BADPROTOCOL);
}

TW_UINT16 CDataSource::OnPalette8(TW_UINT16, TW_PALETTE8*)
{
    return FailWithCondition(TWCC_BADPROTOCOL);
}

BOOL CDataSource::OnProcessEvent(TW_EVENT&)
{
    return FALSE;  // no main window yet
}
