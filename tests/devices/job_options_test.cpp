// Job options, as lp's -o takes them, against a real ippeveprinter: what a
// job carries, what is refused at open before any job is made, and the fit
// to the paper a job asks for by itself.
#include "linux/devices/job_options.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "linux/devices/cups_client.h"
#include "tests/support/ipp_printer.h"
#include "tests/support/print_server.h"

namespace devices {
namespace {

using print_peers::IppPrinter;
using std::chrono::seconds;

// What ippeveprinter lists when its attributes file says so: IPP Everywhere
// printers list print-scaling, ippeveprinter by itself does not.
const std::vector<std::string> kFittingPrinter = {
    "ATTR keyword media-supported na_letter_8.5x11in,iso_a4_210x297mm,iso_a5_148x210mm",
    "ATTR keyword media-default iso_a4_210x297mm",
    "ATTR rangeOfInteger copies-supported 1-99",
    "ATTR keyword sides-supported one-sided,two-sided-long-edge",
    "ATTR keyword print-scaling-supported auto,auto-fit,fill,fit,none",
    "ATTR keyword print-scaling-default auto",
    "ATTR keyword job-creation-attributes-supported copies,media,print-scaling,sides",
};

// One page of 72 by 72 points, an inch square and so far smaller than the paper sizes used below.
const std::string kSmallPdf =
    "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
    "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
    "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 72 72] >>\nendobj\n"
    "trailer\n<< /Root 1 0 R >>\n%%EOF\n";

// Shared by every Open here; fields other than these two keep the defaults of CupsBounds.
CupsBounds Bounds() {
  CupsBounds bounds;
  bounds.wait = std::chrono::milliseconds(3000);
  bounds.fixed = seconds(20);
  return bounds;
}

// The second argument to Add is only a label and no environment variable is read. Refusals quote
// it in parentheses, so the expected texts below depend on this exact name.
JobOptions Options(const std::string& text) {
  JobOptions options;
  options.Add(text, "KESTOVAR_PRINTER_OPTIONS");
  return options;
}

class JobOptionsTest : public ::testing::Test {
 protected:
  // Prints kSmallPdf with `options`: the job's attributes on the printer.
  std::map<std::string, std::string> PrintWith(const IppPrinter& printer,
                                               const std::string& options) {
    CupsTarget target;
    const CupsResult opened = target.Open(printer.uri(), Bounds(), Options(options));
    // EXPECT and not ASSERT, because a fatal gtest check returns without a value and this method
    // has to return a map.
    EXPECT_TRUE(opened.ok()) << opened.error;
    const CupsJobResult job = target.Submit(kSmallPdf.data(), kSmallPdf.size(), "photo.png");
    EXPECT_TRUE(job.ok()) << job.error;
    // Without a job there is no id to ask about; the empty map then makes the caller's attribute
    // checks fail too.
    if (!job.ok()) return {};
    // Settled() comes before JobAttributes(), so that the job is not looked up while the printer
    // is still busy with it.
    EXPECT_TRUE(printer.Settled().has_value());
    return printer.JobAttributes(job.job_id).value_or(std::map<std::string, std::string>{});
  }

  // Built before each test body and destroyed after it, so it outlives the printers and targets
  // that the tests hold as locals.
  print_peers::ClientHome home_;
};

// The options reach the printer as the job's own attributes, and what lp
// takes for a name (A4) becomes the printer's.
TEST_F(JobOptionsTest, TheJobCarriesTheOptionsAsked) {
  IppPrinter printer;
  ASSERT_EQ(printer.Start("application/pdf"), "");
  // Only the attributes in `carried` are compared; others on the job are ignored. Numbers come
  // back as names: orientation-requested=4 reads "landscape" and print-quality=5 reads "high". In
  // the last case the quotes are dropped and copies=1 wins over the earlier copies=3.
  const struct {
    std::string options;
    std::map<std::string, std::string> carried;
  } cases[] = {
      {"media=iso_a4_210x297mm copies=2 sides=one-sided orientation-requested=4",
       {{"media", "iso_a4_210x297mm"},
        {"copies", "2"},
        {"sides", "one-sided"},
        {"orientation-requested", "landscape"}}},
      {"media=A4 print-quality=5", {{"media", "iso_a4_210x297mm"}, {"print-quality", "high"}}},
      {"media='na_legal_8.5x14in' copies=3 copies=1",
       {{"media", "na_legal_8.5x14in"}, {"copies", "1"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    const auto attributes = PrintWith(printer, c.options);
    for (const auto& [name, value] : c.carried) {
      const auto found = attributes.find(name);
      ASSERT_NE(found, attributes.end()) << name;
      EXPECT_EQ(found->second, value) << name;
    }
    // The fit is added without being asked only where the printer lists it, so on this printer the
    // attribute has to be absent.
    EXPECT_EQ(attributes.count("print-scaling"), 0u) << "ippeveprinter lists no print-scaling";
  }
}

TEST_F(JobOptionsTest, AnOptionThePrinterDoesNotTakeIsRefusedAtOpenWithNoJob) {
  IppPrinter printer;
  ASSERT_EQ(printer.Start("application/pdf"), "");
  const std::string where = "printer " + printer.uri() + " does not take ";
  const std::string from = " (KESTOVAR_PRINTER_OPTIONS); it takes ";
  // With copies=2 copies=1000 only the last value counts, and 1000 is outside 1-999. The
  // orientation has to be given as its number, so the word landscape is refused although the
  // printer reports it that way. The escape byte in the A4 case has to appear as the text \x1B, so
  // that the message cannot drive a terminal. The last two cases are refused whatever the printer
  // takes, and their messages do not name it.
  const struct {
    std::string options;
    std::string says;
  } cases[] = {
      {"sides=two-sided-long-edge",
       where + "sides=two-sided-long-edge" + from + "sides: one-sided"},
      {"copies=2 copies=1000", where + "copies=1000" + from + "copies: 1-999"},
      {"orientation-requested=landscape",
       where + "orientation-requested=landscape" + from +
           "orientation-requested: 3 (portrait), 4 (landscape), 5 (reverse-landscape), 6 "
           "(reverse-portrait)"},
      {"media=iso_a3_297x420mm",
       where + "media=iso_a3_297x420mm" + from +
           "media: na_letter_8.5x11in, na_legal_8.5x14in, iso_a4_210x297mm, "
           "na_number-10_4.125x9.5in, iso_dl_110x220mm"},
      {"print-scaling=fit", where + "the option print-scaling" + from + "the options "},
      {"fit-to-page", where + "the option fit-to-page" + from + "the options "},
      {"media='A4\x1b[2J'", where + "media=A4\\x1B[2J" + from + "media: "},
      {"job-name=other",
       "the option job-name (KESTOVAR_PRINTER_OPTIONS) is not taken: the script names its jobs "
       "(job.Name)"},
      {"document-format=application/postscript",
       "the option document-format (KESTOVAR_PRINTER_OPTIONS) is not taken: the document is PDF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    CupsTarget target;
    const CupsResult opened = target.Open(printer.uri(), Bounds(), Options(c.options));
    EXPECT_EQ(opened.status, CupsStatus::kUnsupported);
    // Compared as a prefix, since some texts stop where the list of what the printer takes begins.
    EXPECT_EQ(opened.error.substr(0, c.says.size()), c.says);
    EXPECT_EQ(opened.error.find('\n'), std::string::npos) << opened.error;
    // A target whose Open failed must turn the document away itself, which keeps the job list
    // checked at the end empty.
    EXPECT_EQ(target.Submit(kSmallPdf.data(), kSmallPdf.size(), "x").status,
              CupsStatus::kInvalidArgument);
  }
  // The options it takes, named when an unknown one is refused.
  CupsTarget target;
  const std::string listed = target.Open(printer.uri(), Bounds(), Options("fit-to-page")).error;
  // 23 is the length of "; it takes the options ", so `names` starts at the first option. The
  // added comma lets the last name match the same "name," pattern as the others.
  const std::string names = listed.substr(listed.find("; it takes the options ") + 23) + ",";
  for (const char* name : {"copies", "media", "sides", "orientation-requested", "print-quality"}) {
    EXPECT_NE(names.find(std::string(name) + ","), std::string::npos) << listed;
  }
  // An option that is refused on principle must not be offered as one that is taken.
  EXPECT_EQ(listed.find("job-name"), std::string::npos) << listed;
  const auto jobs = printer.Jobs();
  // Asserted before the dereference below; after nine refused cases and the extra Open the printer
  // must hold no job at all.
  ASSERT_TRUE(jobs.has_value());
  EXPECT_TRUE(jobs->empty());
}

// A destination that lists print-scaling=fit gets it when no print-scaling
// is given, on its default media unless media is given.
TEST_F(JobOptionsTest, APrinterThatListsFitGetsItOnItsDefaultMedia) {
  IppPrinter printer;
  ASSERT_EQ(printer.Start("application/pdf", 0, kFittingPrinter), "");
  // Here std::nullopt means that the attribute must be absent, not that it goes unchecked. An
  // explicit print-scaling=fill therefore also shows that the default media is sent only along
  // with the automatic fit, while the A5 case shows that a given media is kept when fit is added.
  const struct {
    std::string options;
    std::optional<std::string> scaling;  // nothing: none asked
    std::optional<std::string> media;
  } cases[] = {
      {"", "fit", "iso_a4_210x297mm"},
      {"media=iso_a5_148x210mm sides=two-sided-long-edge", "fit", "iso_a5_148x210mm"},
      {"print-scaling=fill", "fill", std::nullopt},
      {"print-scaling=none copies=2", "none", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    const auto attributes = PrintWith(printer, c.options);
    // A missing attribute becomes std::nullopt, so one comparison covers both a wrong value and
    // one that should not be there.
    const auto Value = [&attributes](const char* name) -> std::optional<std::string> {
      const auto found = attributes.find(name);
      if (found == attributes.end()) return std::nullopt;
      return found->second;
    };
    EXPECT_EQ(Value("print-scaling"), c.scaling);
    EXPECT_EQ(Value("media"), c.media);
  }
}

// Covers the parsing alone, with no printer. A bare word becomes "true", a "no" prefix turns
// nocollate into collate=false, and single or double quotes are stripped. COPIES matches copies,
// so the second Add replaces 2 with 3.
TEST(JobOptionsSetTest, LaterOptionsReplaceEarlierOnesAndKeepTheirOrigin) {
  JobOptions options;
  options.Add("media=iso_a4_210x297mm copies=2 nocollate landscape", "KESTOVAR_PRINTER_OPTIONS");
  options.Add("COPIES=3 job-sheets='none,none' sides=\"two-sided-long-edge\"",
              "KESTOVAR_PRINTER_UNIT2_OPTIONS");
  EXPECT_STREQ(options.Find("media"), "iso_a4_210x297mm");
  EXPECT_STREQ(options.Find("copies"), "3");
  EXPECT_STREQ(options.Find("collate"), "false");
  EXPECT_STREQ(options.Find("landscape"), "true");
  EXPECT_STREQ(options.Find("job-sheets"), "none,none");
  EXPECT_STREQ(options.Find("sides"), "two-sided-long-edge");
  // media, copies, collate, landscape, job-sheets and sides: copies was given twice but counts
  // once.
  EXPECT_EQ(options.count(), 6);
  // The origin belongs to each option, not to the set: media keeps the first label, while copies
  // takes that of the Add that replaced it.
  EXPECT_EQ(options.OriginOf("media"), "KESTOVAR_PRINTER_OPTIONS");
  EXPECT_EQ(options.OriginOf("copies"), "KESTOVAR_PRINTER_UNIT2_OPTIONS");
  // The values must still be readable through the new object once the old one has given them up,
  // so the two never share an option.
  JobOptions moved = std::move(options);
  EXPECT_STREQ(moved.Find("sides"), "two-sided-long-edge");
  EXPECT_TRUE(options.empty());  // NOLINT(bugprone-use-after-move): moved from is empty
}

}  // namespace
}  // namespace devices
