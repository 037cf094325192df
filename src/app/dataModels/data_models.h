#pragma once

// Every record exchanged with the clinic server.

#include "access_controls.h"
#include "appointment.h"
#include "business_info.h"
#include "chronic_series.h"
#include "clinic_calendar.h"
#include "dashboard_data.h"
#include "general_notes.h"
#include "medicine_info.h"
#include "member_enquiry.h"
#include "member_info.h"
#include "member_media.h"
#include "member_transaction.h"
#include "patient_category.h"
#include "payment_methods.h"
#include "payment_transaction.h"
#include "pdf_buffer.h"
#include "record_coding.h"
#include "staff_info.h"
