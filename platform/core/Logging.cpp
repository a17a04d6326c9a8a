/*
 * Defines the logging categories; each lets warnings and worse through until logging rules such as
 * QT_LOGGING_RULES say otherwise.
 */
#include "platform/core/Logging.h"

Q_LOGGING_CATEGORY(lcArchive, "plicora.archive", QtWarningMsg)
Q_LOGGING_CATEGORY(lcOffice, "plicora.office", QtWarningMsg)
Q_LOGGING_CATEGORY(lcMerge, "plicora.merge", QtWarningMsg)
Q_LOGGING_CATEGORY(lcOutput, "plicora.output", QtWarningMsg)
Q_LOGGING_CATEGORY(lcDelivery, "plicora.delivery", QtWarningMsg)
Q_LOGGING_CATEGORY(lcMail, "plicora.mail", QtWarningMsg)
