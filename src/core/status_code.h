#ifndef QX_CORE_STATUS_CODE_H
#define QX_CORE_STATUS_CODE_H

// The plugin's status code, shown by qx_status while the plugin is active (0 while it is not)
// and explained by qx_status the client command. Servers and league tools read the numbers:
// they never change.
enum QXStatusCode : int
{
    QX_STATUS_OFF = 0,
    QX_STATUS_OK = 1,
    QX_STATUS_UPDATE_FOUND = 2,
    QX_STATUS_DOWNLOADING = 3,
    QX_STATUS_DOWNLOADED = 4,
    // Never set and without a text of its own; a pending download outranks it all the same.
    QX_STATUS_UNUSED_5 = 5,
    QX_STATUS_CONSISTENCY_FAILED = 6,
    QX_STATUS_NO_CONTACT = 7,
    QX_STATUS_SERVER_MODIFIED = 8,
};

#endif
