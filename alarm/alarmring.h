// The alarms of the store, newest first, in a ring of fixed capacity: taking one in and letting the
// oldest go cost the same whatever the ring holds.
#pragma once

#include "alarm/eventinfo.h"

#include <cstddef>
#include <iterator>
#include <vector>

class CAlarmRing
{
public:
    explicit CAlarmRing(std::size_t capacity);

    std::size_t size() const { return m_slots.size(); }
    bool empty() const { return m_slots.empty(); }
    std::size_t capacity() const { return m_capacity; }

    // i = 0 is the newest alarm, size() - 1 the oldest.
    const SW_EVENT_INFO_S &operator[](std::size_t i) const { return m_slots[slotOf(i)]; }
    const SW_EVENT_INFO_S &front() const { return (*this)[0]; }
    const SW_EVENT_INFO_S &back() const { return (*this)[size() - 1]; }

    // Puts the alarm first. A full ring lets its oldest alarm go to make room: returns true then.
    bool pushFront(SW_EVENT_INFO_S alarm);
    // Removes every alarm; the memory stays for the next ones.
    void clear();
    // The newest `count` alarms (all of them when there are fewer), newest first.
    std::vector<SW_EVENT_INFO_S> newest(std::size_t count) const;

    class const_iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = SW_EVENT_INFO_S;
        using difference_type = std::ptrdiff_t;
        using pointer = const SW_EVENT_INFO_S *;
        using reference = const SW_EVENT_INFO_S &;

        const_iterator(const CAlarmRing *ring, std::size_t i) : m_ring(ring), m_i(i) {}
        reference operator*() const { return (*m_ring)[m_i]; }
        pointer operator->() const { return &(*m_ring)[m_i]; }
        const_iterator &operator++()
        {
            ++m_i;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator was = *this;
            ++m_i;
            return was;
        }
        bool operator==(const const_iterator &o) const { return m_i == o.m_i && m_ring == o.m_ring; }
        bool operator!=(const const_iterator &o) const { return !(*this == o); }

    private:
        const CAlarmRing *m_ring;
        std::size_t m_i;
    };
    // Newest first.
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size()); }

private:
    std::size_t slotOf(std::size_t i) const
    {
        // The newest alarm sits just before m_next; older ones further back, wrapping round.
        const std::size_t n = m_slots.size();
        return (m_next + n - 1 - i) % n;
    }

    std::size_t m_capacity;
    // Grows to the capacity in arrival order, then the oldest slot is overwritten in turn.
    std::vector<SW_EVENT_INFO_S> m_slots;
    std::size_t m_next = 0; // the slot the next alarm goes to
};
