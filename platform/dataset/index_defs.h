// TIndexDefs: the index definitions of a data set (name, fields separated
// by ";", descending and case-insensitive fields, options), and the search
// for an index over given fields.
//
// GetIndexForFields looks first for an index whose fields equal the given
// ones (ignoring ASCII case), then for one whose fields begin with them (up
// to a ";"); indexes that are descending or built on an expression do not
// qualify, nor, when a case-insensitive index is asked for, indexes that
// compare case. FindIndexForFields raises "No index for fields '%s'" when
// there is none.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "platform/text/basic_types.h"

namespace zetdb {

class TDataSet;
class TIndexDefs;

enum TIndexOption : uint8_t {
  ixPrimary = 1,
  ixUnique = 2,
  ixDescending = 4,
  ixCaseInsensitive = 8,
  ixExpression = 16,
  ixNonMaintained = 32,
};
using TIndexOptions = uint8_t;

class TIndexDef {
 public:
  TIndexDef(zet::AnsiString name, zet::AnsiString fields, TIndexOptions options)
      : name_(std::move(name)), fields_(std::move(fields)), options_(options) {}

  const zet::AnsiString& Name() const { return name_; }
  void SetName(const zet::AnsiString& v) { name_ = v; }
  const zet::AnsiString& Fields() const { return fields_; }
  void SetFields(const zet::AnsiString& v) { fields_ = v; }
  const zet::AnsiString& DescFields() const { return desc_fields_; }
  void SetDescFields(const zet::AnsiString& v) { desc_fields_ = v; }
  const zet::AnsiString& CaseInsFields() const { return case_ins_fields_; }
  void SetCaseInsFields(const zet::AnsiString& v) { case_ins_fields_ = v; }
  const zet::AnsiString& Expression() const { return expression_; }
  void SetExpression(const zet::AnsiString& v) { expression_ = v; }
  const zet::AnsiString& Source() const { return source_; }
  void SetSource(const zet::AnsiString& v) { source_ = v; }
  TIndexOptions Options() const { return options_; }
  void SetOptions(TIndexOptions v) { options_ = v; }
  int GroupingLevel() const { return grouping_level_; }
  void SetGroupingLevel(int v) { grouping_level_ = v; }

  void Assign(const TIndexDef& source);

 private:
  zet::AnsiString name_;
  zet::AnsiString fields_;
  zet::AnsiString desc_fields_;
  zet::AnsiString case_ins_fields_;
  zet::AnsiString expression_;
  zet::AnsiString source_;
  TIndexOptions options_ = 0;
  int grouping_level_ = 0;
};

class TIndexDefs {
 public:
  explicit TIndexDefs(TDataSet* dataset) : dataset_(dataset) {}
  TIndexDefs(const TIndexDefs&) = delete;
  TIndexDefs& operator=(const TIndexDefs&) = delete;

  TDataSet* DataSet() const { return dataset_; }
  int Count() const { return static_cast<int>(defs_.size()); }
  TIndexDef& Items(int index) const;
  TIndexDef& operator[](int index) const { return Items(index); }

  TIndexDef& Add(const zet::AnsiString& name, const zet::AnsiString& fields, TIndexOptions options);
  TIndexDef& AddIndexDef();
  void Delete(int index);
  void Clear();
  void Assign(const TIndexDefs& source);

  int IndexOf(std::string_view name) const;
  TIndexDef* FindDef(std::string_view name) const;
  TIndexDef& Find(std::string_view name) const;  // "Index '%s' not found"

  TIndexDef* GetIndexForFields(std::string_view fields, bool case_insensitive);
  TIndexDef& FindIndexForFields(std::string_view fields);

  bool Updated() const { return updated_; }
  void SetUpdated(bool updated) { updated_ = updated; }
  // Asks the data set to refresh the definitions when they are stale.
  void Update();

 private:
  // Tells the data set of a change made from outside Update().
  void Changed();

  TDataSet* dataset_;
  bool updating_ = false;  // inside Update(): the data set itself is writing
  std::vector<std::unique_ptr<TIndexDef>> defs_;
  bool updated_ = false;
};

// A copy of the definitions whose options share a flag with `types`
// (every definition when `types` is empty).
std::unique_ptr<TIndexDefs> GetIndexDefs(const TIndexDefs& source, TIndexOptions types);

}  // namespace zetdb
